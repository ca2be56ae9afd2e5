# Installation and packages of the updater, with both of its commands: zeq-updater (the window)
# and zequpd (the terminal's). Two install components, two layouts:
#
#   system     (the default) the layout of the system's own programs, under CMAKE_INSTALL_PREFIX
#              with GNUInstallDirs' folders; `cmake --install build --prefix /usr` (with DESTDIR
#              for a staging folder) installs what the .deb and the .rpm hold:
#                <prefix>/lib/zeq-updater/         the program and the files it reads beside
#                                                  itself (the accessibility module
#                                                  libzeq-accessibility.so among them), with the
#                                                  command zeq-updater
#                <prefix>/bin/zeq-updater          a relative link to that command
#                <prefix>/bin/zequpd
#                <prefix>/lib/udev/rules.d/        the device rule (ZEQ_INSTALL_UDEV_RULES_DIR)
#                <prefix>/share/doc/zeq-updater/   README.txt, copyright (machine-readable) and
#                                                  changelog.gz
#                <prefix>/share/man/man1/          zeq-updater.1.gz, zequpd.1.gz
#                <prefix>/share/bash-completion/completions/zequpd
#                and the desktop entry (its Exec the installed zeq-updater), icons and metainfo
#                under <prefix>/share;
#   portable   the tarball's folder, to unpack anywhere: ZEQUpdateProgram, its accessibility
#              module libzeq-accessibility.so, the command zeq-updater that starts it, zequpd,
#              README.txt, LICENSE, install-desktop.sh and
#              udev/70-zeq470.rules side by side, and share/ with the desktop entry, icons,
#              metainfo, manual pages and zequpd's bash completion, which install-desktop.sh
#              puts into the user's own ~/.local (the update file goes beside the program);
#              `cmake --install build --component portable --prefix DIR` lays it out in DIR.
#
#   cpack -G TGZ   the tarball (portable)
#   cpack -G DEB   a Debian package (system, prefix /usr)
#   cpack -G RPM   an RPM package (system, prefix /usr; where rpmbuild is installed)
#
# With ZEQ_RELEASE_UPDATE_FILE set, both layouts also carry that update file beside the program
# (PackagingReleaseFile.cmake), and the packages' version names its firmware (ReleaseVersion.cmake).
#
# Packages are made from what is built: build first (cmake --build), then run cpack or
# cmake --install. Installing does not rebuild the whole project (tests and benchmarks included)
# first; building ZEQUpdateProgram also makes what its packages need (zequpd, manual pages, icons,
# the update file's check).
#
# Needs the targets ZEQUpdateProgram, zeq_accessibility_module and zequpd, and ZEQ_RELEASE_DATE
# (ProjectVersion.cmake).
# Files come from the repository beside this folder, so a small project that includes this file
# packs the same way.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
get_filename_component(ZEQ_PACKAGING_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseDate.cmake)

# The system layout's folders, relative to the prefix (or absolute where a packager set a
# GNUInstallDirs folder so). The program reads its update file from its own folder, so whatever
# lies beside the program goes to ZEQ_SYSTEM_HOME in the system layout and to the top of the
# tarball: the package's own folder of programs, lib/<package> as Debian's policy has it (not
# LIBDIR, which is lib/<triplet> on Debian: the programs' folder stays one path everywhere).
include(GNUInstallDirs)
# share/doc/zeq-updater: the package's name, not project()'s, unless the packager names another.
if(NOT "$CACHE{CMAKE_INSTALL_DOCDIR}")
    set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/zeq-updater)
endif()
set(ZEQ_SYSTEM_HOME lib/zeq-updater)
set(ZEQ_SYSTEM_BIN ${CMAKE_INSTALL_BINDIR})
set(ZEQ_SYSTEM_SHARE ${CMAKE_INSTALL_DATAROOTDIR})
set(ZEQ_SYSTEM_MAN ${CMAKE_INSTALL_MANDIR})
set(ZEQ_SYSTEM_DOCS ${CMAKE_INSTALL_DOCDIR})
set(ZEQ_SYSTEM_UDEV_RULES ${ZEQ_INSTALL_UDEV_RULES_DIR})
# The prefix of the .deb and the .rpm (PackagingProject.cmake), and the packages' folder of the
# program and its update file, which zeq-updater --help and the .deb's postrm name.
set(ZEQ_PACKAGE_PREFIX /usr)
set(ZEQ_PACKAGE_HOME ${ZEQ_PACKAGE_PREFIX}/${ZEQ_SYSTEM_HOME})

set(CPACK_PACKAGE_NAME zeq-updater)
set(CPACK_PACKAGE_VENDOR "ZEQ-470 updater project")
set(CPACK_PACKAGE_CONTACT "ZEQ-470 updater maintainers <maintainers@zeq-updater.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the ZEQ-470 USB device")
# The extended description of the .deb and the .rpm.
set(CPACK_PACKAGE_DESCRIPTION
"The ZEQ-470 updater rewrites the firmware of a ZEQ-470 connected by USB from
the update file ZEQ470UP.upd. Its window (zeq-updater, also in the
application menu) shows the firmware version on the device beside the version
of the update file and sends the new firmware when Start is pressed; it speaks
twelve languages. The command zequpd does the same from a terminal or a script,
and inspects and builds update files.

The package installs a udev rule that lets the user at the local seat open the
device.")

install(TARGETS ZEQUpdateProgram RUNTIME DESTINATION ${ZEQ_SYSTEM_HOME} COMPONENT system)
# The accessibility module lies beside the program, which loads it from there when the desktop's
# accessibility is on (a library, so not executable).
set(zeq_module_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS zeq_accessibility_module LIBRARY DESTINATION ${ZEQ_SYSTEM_HOME}
        PERMISSIONS ${zeq_module_permissions} COMPONENT system)
install(FILES ${ZEQ_PACKAGING_ROOT}/packaging/udev/70-zeq470.rules
        DESTINATION ${ZEQ_SYSTEM_UDEV_RULES} COMPONENT system)

install(TARGETS ZEQUpdateProgram RUNTIME DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
install(TARGETS zeq_accessibility_module LIBRARY DESTINATION . PERMISSIONS ${zeq_module_permissions}
        COMPONENT portable EXCLUDE_FROM_ALL)
install(FILES
            ${ZEQ_PACKAGING_ROOT}/packaging/README.txt
            ${ZEQ_PACKAGING_ROOT}/LICENSE
        DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
install(FILES ${ZEQ_PACKAGING_ROOT}/packaging/udev/70-zeq470.rules DESTINATION udev
        COMPONENT portable EXCLUDE_FROM_ALL)

include(${CMAKE_CURRENT_LIST_DIR}/PackagingCommands.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PackagingDesktop.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PackagingReleaseFile.cmake)
zeq_release_update_file(ZEQUPD $<TARGET_FILE:zequpd> DEPENDS zequpd)
if(zeq_release_file)
    # For the packages' version, which cpack takes from the file (PackagingProject.cmake).
    set(CPACK_ZEQ_RELEASE_UPDATE_FILE ${zeq_release_file})
    set(CPACK_ZEQ_RELEASE_TOOLS ${CMAKE_BINARY_DIR}/release/cpack-tools.cmake)
    file(GENERATE OUTPUT ${CPACK_ZEQ_RELEASE_TOOLS} CONTENT "set(CPACK_ZEQ_ZEQUPD \"$<TARGET_FILE:zequpd>\")\n")
    zeq_install_release_update_file(ZEQUPD $<TARGET_FILE:zequpd> DESTINATION ${ZEQ_SYSTEM_HOME} COMPONENT system)
    zeq_install_release_update_file(ZEQUPD $<TARGET_FILE:zequpd> DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/PackagingDocs.cmake)

# The file name and version are set when cpack runs (PackagingProject.cmake).
set(CPACK_ZEQ_PROJECT_VERSION ${PROJECT_VERSION})
set(CPACK_ZEQ_PROCESSOR ${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_ZEQ_PACKAGE_PREFIX ${ZEQ_PACKAGE_PREFIX})
set(CPACK_RESOURCE_FILE_LICENSE ${ZEQ_PACKAGING_ROOT}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR TGZ)
find_program(ZEQ_DPKG_DEB dpkg-deb)
if(ZEQ_DPKG_DEB)
    list(APPEND CPACK_GENERATOR DEB)
endif()
find_program(ZEQ_RPMBUILD rpmbuild)
if(ZEQ_RPMBUILD)
    list(APPEND CPACK_GENERATOR RPM)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-noto-cjk")
# postinst has udev apply the rule; postrm, on purge, takes away an update file a user put beside
# the program.
configure_file(${ZEQ_PACKAGING_ROOT}/packaging/debian/postrm.in ${CMAKE_BINARY_DIR}/debian/postrm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ZEQ_PACKAGING_ROOT}/packaging/debian/postinst
                                       ${CMAKE_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(${CMAKE_CURRENT_LIST_DIR}/PackagingRpm.cmake)

# One package per generator, each holding its own component.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_RPM_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingProject.cmake)

include(CPack)
