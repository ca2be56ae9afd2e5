# Read by cpack once per generator: which install component goes into its package, and where, and
# the packages' version and file name (a release's version names its firmware: ReleaseVersion.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseVersion.cmake)
set(CPACK_PACKAGE_VERSION ${CPACK_ZEQ_PROJECT_VERSION})
if(CPACK_ZEQ_RELEASE_UPDATE_FILE)
    include(${CPACK_ZEQ_RELEASE_TOOLS})
    zeq_release_package_version(CPACK_PACKAGE_VERSION ${CPACK_ZEQ_PROJECT_VERSION} ${CPACK_ZEQ_ZEQUPD}
                                ${CPACK_ZEQ_RELEASE_UPDATE_FILE})
endif()
set(CPACK_PACKAGE_FILE_NAME "ZEQUpdater-${CPACK_PACKAGE_VERSION}-Linux-${CPACK_ZEQ_PROCESSOR}")

if(CPACK_GENERATOR STREQUAL "RPM")
    # Its changelog names the package's version, as rpmlint asks.
    set(CPACK_RPM_CHANGELOG_FILE ${CPACK_ZEQ_RPM_CHANGELOG}-${CPACK_PACKAGE_VERSION})
    zeq_versioned_file(${CPACK_ZEQ_RPM_CHANGELOG}.in ${CPACK_RPM_CHANGELOG_FILE} ${CPACK_PACKAGE_VERSION})
endif()
if(CPACK_GENERATOR STREQUAL "DEB" OR CPACK_GENERATOR STREQUAL "RPM")
    set(CPACK_COMPONENTS_ALL system)
    set(CPACK_PACKAGING_INSTALL_PREFIX ${CPACK_ZEQ_PACKAGE_PREFIX})
else()
    # The tarball unpacks into one folder named like the file.
    set(CPACK_COMPONENTS_ALL portable)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
