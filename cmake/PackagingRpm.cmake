# The RPM package (included by Packaging.cmake; made where rpmbuild is installed): the system
# layout of the .deb, for distributions that install RPM packages. Its own parts: the udev reload
# after installing (packaging/rpm/post.sh, as the .deb's postinst), the changelog of the release,
# and the folders it lists as its own, which are only its own ones: shared folders such as
# /usr/lib/udev/rules.d belong to the system's packages.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE "GPL-3.0-only AND ISC AND MIT")
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_POST_INSTALL_SCRIPT_FILE ${ZEQ_PACKAGING_ROOT}/packaging/rpm/post.sh)
# (The changelog's version is the package's, filled in by cpack: PackagingProject.cmake.)
set(ZEQ_PACKAGE_VERSION "@ZEQ_PACKAGE_VERSION@")
configure_file(${ZEQ_PACKAGING_ROOT}/packaging/rpm/changelog.in ${CMAKE_BINARY_DIR}/docs/rpm-changelog.in @ONLY)
unset(ZEQ_PACKAGE_VERSION)
set(CPACK_ZEQ_RPM_CHANGELOG ${CMAKE_BINARY_DIR}/docs/rpm-changelog)
# The links stay as they are (relative, so the package also works unpacked elsewhere): the package
# is not relocatable. No /usr/lib/.build-id links: they would clash with the system's debug
# packages. The packager is the contact the other packages name.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none\n%define packager ${CPACK_PACKAGE_CONTACT}")

# The shared folders among the system layout's, under the packages' prefix.
cmake_path(GET ZEQ_SYSTEM_UDEV_RULES PARENT_PATH zeq_udev_folder)
set(zeq_rpm_shared_folders
    ${zeq_udev_folder} ${ZEQ_SYSTEM_UDEV_RULES} ${ZEQ_SYSTEM_MAN} ${ZEQ_SYSTEM_MAN}/man1
    ${ZEQ_SYSTEM_SHARE}/applications ${ZEQ_SYSTEM_SHARE}/metainfo
    ${ZEQ_SYSTEM_SHARE}/bash-completion ${ZEQ_SYSTEM_SHARE}/bash-completion/completions
    ${ZEQ_SYSTEM_SHARE}/icons ${ZEQ_SYSTEM_SHARE}/icons/hicolor ${ZEQ_SYSTEM_SHARE}/icons/hicolor/scalable
    ${ZEQ_SYSTEM_SHARE}/icons/hicolor/scalable/apps)
foreach(size IN LISTS ZEQ_DESKTOP_ICON_SIZES)
    list(APPEND zeq_rpm_shared_folders ${ZEQ_SYSTEM_SHARE}/icons/hicolor/${size}x${size}
                                       ${ZEQ_SYSTEM_SHARE}/icons/hicolor/${size}x${size}/apps)
endforeach()
foreach(folder IN LISTS zeq_rpm_shared_folders)
    if(NOT IS_ABSOLUTE ${folder})
        set(folder ${ZEQ_PACKAGE_PREFIX}/${folder})
    endif()
    cmake_path(SET folder NORMALIZE ${folder})
    list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${folder})
endforeach()
