# Installation and packages of the updater, with both of its commands: zeq-updater (the window)
# and zequpd (the terminal's).
#
#   cpack -G TGZ   a tarball to unpack anywhere: ZEQUpdateProgram, the command zeq-updater that
#                  starts it, zequpd, README.txt, LICENSE, install-desktop.sh and
#                  udev/70-zeq470.rules side by side, and share/ with the desktop entry, icons,
#                  metainfo, manual pages and zequpd's bash completion, which install-desktop.sh
#                  puts into the user's own ~/.local (the update file goes beside the program);
#   cpack -G DEB   a Debian package, laid out as the system's own programs are:
#   cpack -G RPM   the same layout as an RPM package (where rpmbuild is installed)
#                    /usr/lib/zeq-updater/           the program and the files it reads beside
#                                                    itself, with the command zeq-updater
#                    /usr/bin/zeq-updater            a relative link to that command
#                    /usr/bin/zequpd
#                    /usr/lib/udev/rules.d/          the device rule, where udev reads it
#                    /usr/share/doc/zeq-updater/     README.txt, copyright (machine-readable) and
#                                                    changelog.gz
#                    /usr/share/man/man1/            zeq-updater.1.gz, zequpd.1.gz
#                    /usr/share/bash-completion/completions/zequpd
#                    and the desktop entry, icons and metainfo under /usr/share.
#
# With ZEQ_RELEASE_UPDATE_FILE set, every package also carries that update file beside the program
# (PackagingReleaseFile.cmake).
#
# The two layouts are two install components; each generator packs one of them (see
# PackagingProject.cmake). `cmake --install` installs the portable layout.
#
# Packages are made from what is built: build first (cmake --build), then run cpack in the build
# folder. Installing does not rebuild the whole project (tests and benchmarks included) first;
# building ZEQUpdateProgram also makes what its packages need (zequpd, manual pages, icons, the
# update file's check).
#
# Needs the targets ZEQUpdateProgram and zequpd, and ZEQ_RELEASE_DATE (ProjectVersion.cmake).
# Files come from the repository beside this folder, so a small project that includes this file
# packs the same way.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
get_filename_component(ZEQ_PACKAGING_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseDate.cmake)

# The system layout's folders. The program reads its update file from its own folder, so
# whatever lies beside the program goes to ZEQ_SYSTEM_HOME in the system layout and to the top
# of the tarball.
set(ZEQ_SYSTEM_HOME usr/lib/zeq-updater)
set(ZEQ_SYSTEM_DOCS usr/share/doc/zeq-updater)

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

install(TARGETS ZEQUpdateProgram RUNTIME DESTINATION . COMPONENT portable)
install(FILES
            ${ZEQ_PACKAGING_ROOT}/packaging/README.txt
            ${ZEQ_PACKAGING_ROOT}/LICENSE
        DESTINATION . COMPONENT portable)
install(FILES ${ZEQ_PACKAGING_ROOT}/packaging/udev/70-zeq470.rules DESTINATION udev COMPONENT portable)

install(TARGETS ZEQUpdateProgram RUNTIME DESTINATION ${ZEQ_SYSTEM_HOME} COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${ZEQ_PACKAGING_ROOT}/packaging/udev/70-zeq470.rules
        DESTINATION usr/lib/udev/rules.d COMPONENT system EXCLUDE_FROM_ALL)

include(${CMAKE_CURRENT_LIST_DIR}/PackagingCommands.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PackagingDocs.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PackagingDesktop.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PackagingReleaseFile.cmake)

set(CPACK_PACKAGE_FILE_NAME "ZEQUpdater-${PROJECT_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR}")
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
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ZEQ_PACKAGING_ROOT}/packaging/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(${CMAKE_CURRENT_LIST_DIR}/PackagingRpm.cmake)

# One package per generator, each holding its own component.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_RPM_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingProject.cmake)

include(CPack)
