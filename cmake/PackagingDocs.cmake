# The system layout's documentation folder, <prefix>/share/doc/zeq-updater (included by
# Packaging.cmake, after PackagingReleaseFile.cmake): README.txt, the machine-readable copyright file
# (packaging/debian/copyright, the copyright format 1.0 of Debian: this project's licence and those
# of what the programs embed) and changelog.gz, the Debian changelog of the release, made from the
# one project version and its day (ProjectVersion.cmake). Its version is the package's, which for a
# release carrying an update file is known only from the file when it is installed or packed
# (ReleaseVersion.cmake): its other fields are filled in here, the version and the compression then
# (PackagingChangelog.cmake).
set(zeq_docs_build ${CMAKE_BINARY_DIR}/docs)
set(ZEQ_PACKAGE_VERSION "@ZEQ_PACKAGE_VERSION@")
configure_file(${ZEQ_PACKAGING_ROOT}/packaging/debian/changelog.in ${zeq_docs_build}/changelog.in @ONLY)
unset(ZEQ_PACKAGE_VERSION)

install(FILES
            ${ZEQ_PACKAGING_ROOT}/packaging/README.txt
            ${ZEQ_PACKAGING_ROOT}/packaging/debian/copyright
        DESTINATION ${ZEQ_SYSTEM_DOCS} COMPONENT system)
set(zeq_changelog_release "")
if(zeq_release_file)
    set(zeq_changelog_release "
    set(ZEQ_ZEQUPD \"$<TARGET_FILE:zequpd>\")
    set(ZEQ_UPDATE_FILE \"${zeq_release_file}\")")
endif()
install(CODE "
    set(ZEQ_CHANGELOG_TEMPLATE \"${zeq_docs_build}/changelog.in\")
    set(ZEQ_CHANGELOG_FOLDER \"${ZEQ_SYSTEM_DOCS}\")
    set(ZEQ_CHANGELOG_SCRATCH \"${zeq_docs_build}/installed\")
    set(ZEQ_GZIP \"${ZEQ_GZIP}\")
    set(ZEQ_PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(ZEQ_UPDATE_FILE \"\")${zeq_changelog_release}
    include(\"${CMAKE_CURRENT_LIST_DIR}/PackagingChangelog.cmake\")"
    COMPONENT system)
