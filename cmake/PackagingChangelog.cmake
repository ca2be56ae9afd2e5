# Run when the system layout is installed (cmake --install, cpack; PackagingDocs.cmake): the
# Debian changelog of the package's version (a release's names its firmware: ReleaseVersion.cmake),
# compressed as Debian's policy asks (gzip -9n: no name or time in it), installed as changelog.gz.
#
# Takes ZEQ_CHANGELOG_TEMPLATE (the changelog, its version @ZEQ_PACKAGE_VERSION@), ZEQ_CHANGELOG_FOLDER
# (where it goes, relative to CMAKE_INSTALL_PREFIX or absolute), ZEQ_CHANGELOG_SCRATCH (a folder of
# the build), ZEQ_GZIP, ZEQ_PROJECT_VERSION, and for a release ZEQ_ZEQUPD and ZEQ_UPDATE_FILE.
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseVersion.cmake)

set(zeq_version ${ZEQ_PROJECT_VERSION})
if(ZEQ_UPDATE_FILE)
    zeq_release_package_version(zeq_version ${ZEQ_PROJECT_VERSION} ${ZEQ_ZEQUPD} ${ZEQ_UPDATE_FILE})
endif()
set(zeq_changelog ${ZEQ_CHANGELOG_SCRATCH}/${zeq_version}/changelog)
file(MAKE_DIRECTORY ${ZEQ_CHANGELOG_SCRATCH}/${zeq_version})
zeq_versioned_file(${ZEQ_CHANGELOG_TEMPLATE} ${zeq_changelog} ${zeq_version})
string(RANDOM LENGTH 12 zeq_token)
execute_process(COMMAND ${ZEQ_GZIP} -9nc ${zeq_changelog} OUTPUT_FILE ${zeq_changelog}.gz.${zeq_token}
                RESULT_VARIABLE zeq_status)
if(NOT zeq_status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${zeq_changelog}")
endif()
file(RENAME ${zeq_changelog}.gz.${zeq_token} ${zeq_changelog}.gz)

set(zeq_folder ${ZEQ_CHANGELOG_FOLDER})
if(NOT IS_ABSOLUTE ${zeq_folder})
    set(zeq_folder ${CMAKE_INSTALL_PREFIX}/${zeq_folder})
endif()
file(INSTALL DESTINATION ${zeq_folder} TYPE FILE FILES ${zeq_changelog}.gz)
