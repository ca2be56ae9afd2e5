# The system layout's documentation folder, /usr/share/doc/zeq-updater (included by
# Packaging.cmake): README.txt, the machine-readable copyright file (packaging/debian/copyright,
# the copyright format 1.0 of Debian: this project's licence and those of what the programs embed)
# and changelog.gz, the Debian changelog of the release, made from the one project version and its
# day (ProjectVersion.cmake), compressed as Debian's policy asks (gzip -9n: no name or time in it).
set(zeq_docs_build ${CMAKE_BINARY_DIR}/docs)
configure_file(${ZEQ_PACKAGING_ROOT}/packaging/debian/changelog.in ${zeq_docs_build}/changelog @ONLY)
add_custom_command(OUTPUT ${zeq_docs_build}/changelog.gz
    COMMAND ${ZEQ_GZIP} -9nkf ${zeq_docs_build}/changelog
    DEPENDS ${zeq_docs_build}/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
add_custom_target(zeq_changelog ALL DEPENDS ${zeq_docs_build}/changelog.gz)
add_dependencies(ZEQUpdateProgram zeq_changelog)

install(FILES
            ${ZEQ_PACKAGING_ROOT}/packaging/README.txt
            ${ZEQ_PACKAGING_ROOT}/packaging/debian/copyright
            ${zeq_docs_build}/changelog.gz
        DESTINATION ${ZEQ_SYSTEM_DOCS} COMPONENT system EXCLUDE_FROM_ALL)
