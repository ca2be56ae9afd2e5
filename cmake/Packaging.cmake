# Installation and packages of the updater.
#
#   cpack -G TGZ   a tarball to unpack anywhere: ZEQUpdateProgram, README.txt, LICENSE,
#                  install-desktop.sh and udev/70-zeq470.rules side by side, and share/ with the
#                  desktop entry, icons and metainfo that install-desktop.sh puts into the user's
#                  own ~/.local/share (the update file goes beside the program);
#   cpack -G DEB   a Debian package: the program, README and licence in /opt/zeq-updater, the
#                  command /usr/bin/zeq-updater (a relative link to the program), the udev rule in
#                  /usr/lib/udev/rules.d, where udev reads it, and the desktop entry, icons and
#                  metainfo under /usr/share.
#
# With ZEQ_RELEASE_UPDATE_FILE set, both packages also carry that update file beside the program
# (PackagingReleaseFile.cmake).
#
# The two layouts are two install components; each generator packs one of them (see
# PackagingProject.cmake). `cmake --install` installs the portable layout.
#
# Packages are made from what is built: build first (cmake --build), then run cpack in the build
# folder. Installing does not rebuild the whole project (tests and benchmarks included) first;
# building ZEQUpdateProgram also makes what its packages need (icons, the update file's check).
#
# Needs the targets ZEQUpdateProgram and zequpd. Files come from the repository beside this
# folder, so a small project that includes this file packs the same way.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
get_filename_component(ZEQ_PACKAGING_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(ZEQ_DEB_HOME opt/zeq-updater)

install(TARGETS ZEQUpdateProgram RUNTIME DESTINATION . COMPONENT portable)
install(FILES
            ${ZEQ_PACKAGING_ROOT}/packaging/README.txt
            ${ZEQ_PACKAGING_ROOT}/LICENSE
        DESTINATION . COMPONENT portable)
install(FILES ${ZEQ_PACKAGING_ROOT}/packaging/udev/70-zeq470.rules DESTINATION udev COMPONENT portable)

install(TARGETS ZEQUpdateProgram RUNTIME DESTINATION ${ZEQ_DEB_HOME} COMPONENT system EXCLUDE_FROM_ALL)
install(FILES
            ${ZEQ_PACKAGING_ROOT}/packaging/README.txt
            ${ZEQ_PACKAGING_ROOT}/LICENSE
        DESTINATION ${ZEQ_DEB_HOME} COMPONENT system EXCLUDE_FROM_ALL)
install(FILES ${ZEQ_PACKAGING_ROOT}/packaging/udev/70-zeq470.rules
        DESTINATION usr/lib/udev/rules.d COMPONENT system EXCLUDE_FROM_ALL)

include(${CMAKE_CURRENT_LIST_DIR}/PackagingDesktop.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PackagingReleaseFile.cmake)

set(CPACK_PACKAGE_NAME zeq-updater)
set(CPACK_PACKAGE_VENDOR "ZEQ-470 updater project")
set(CPACK_PACKAGE_CONTACT "ZEQ-470 updater maintainers <maintainers@zeq-updater.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the ZEQ-470 USB device")
set(CPACK_PACKAGE_FILE_NAME "ZEQUpdater-${PROJECT_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_RESOURCE_FILE_LICENSE ${ZEQ_PACKAGING_ROOT}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR TGZ)
find_program(ZEQ_DPKG_DEB dpkg-deb)
if(ZEQ_DPKG_DEB)
    list(APPEND CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ZEQ_PACKAGING_ROOT}/packaging/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# One package per generator, each holding its own component.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingProject.cmake)

include(CPack)
