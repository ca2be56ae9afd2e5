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
configure_file(${ZEQ_PACKAGING_ROOT}/packaging/rpm/changelog.in ${CMAKE_BINARY_DIR}/docs/rpm-changelog @ONLY)
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_BINARY_DIR}/docs/rpm-changelog)
# The links stay as they are (relative, so the package also works unpacked elsewhere): the package
# is not relocatable. No /usr/lib/.build-id links: they would clash with the system's debug
# packages. The packager is the contact the other packages name.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none\n%define packager ${CPACK_PACKAGE_CONTACT}")

set(zeq_rpm_shared_folders
    /usr/lib/udev /usr/lib/udev/rules.d /usr/share/man /usr/share/man/man1
    /usr/share/applications /usr/share/metainfo
    /usr/share/bash-completion /usr/share/bash-completion/completions
    /usr/share/icons /usr/share/icons/hicolor /usr/share/icons/hicolor/scalable
    /usr/share/icons/hicolor/scalable/apps)
foreach(size IN LISTS ZEQ_DESKTOP_ICON_SIZES)
    list(APPEND zeq_rpm_shared_folders /usr/share/icons/hicolor/${size}x${size}
                                       /usr/share/icons/hicolor/${size}x${size}/apps)
endforeach()
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${zeq_rpm_shared_folders})
