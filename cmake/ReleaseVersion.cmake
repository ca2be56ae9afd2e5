# The version of a release's packages, found when they are made (by cpack: PackagingProject.cmake
# and PackagingWindowsProject.cmake; by cmake --install: PackagingChangelog.cmake). A package that carries an update file says which firmware it
# carries: the project's version with the file's firmware version appended, 0.1.0+fw1.23. dpkg and
# rpm both order it after 0.1.0 (the package without a file, or the same updater with older
# firmware under an older scheme) and before 0.1.1, and order two firmware versions of one updater
# by the firmware: the firmware version is always N.NN, so 1.05 < 1.23 < 1.50 whether compared as
# numbers, as dpkg and rpm compare digit runs, or as the firmware compares them. "+" is a
# separator in rpm and a character that sorts after the end of the version in dpkg.
#
# zeq_release_package_version(VAR PROJECT_VERSION ZEQUPD UPDATE_FILE): VAR is PROJECT_VERSION, with
# "+fw" and the version that `ZEQUPD inspect UPDATE_FILE` reports appended when it reports one
# (the file is checked again before it is packed, which stops a file that is not valid).
function(zeq_release_package_version var project_version zequpd update_file)
    set(version ${project_version})
    execute_process(COMMAND ${zequpd} inspect ${update_file}
                    OUTPUT_VARIABLE report ERROR_QUIET RESULT_VARIABLE status)
    if(report MATCHES "(^|\n)version: ([0-9]+\\.[0-9]+)\n")
        set(version ${project_version}+fw${CMAKE_MATCH_2})
    endif()
    set(${var} ${version} PARENT_SCOPE)
endfunction()

# zeq_versioned_file(TEMPLATE OUTPUT VERSION): OUTPUT is TEMPLATE with @ZEQ_PACKAGE_VERSION@
# replaced by VERSION (the changelogs of a package, whose version is known only when it is made:
# their other fields are filled in when the project is configured). Written whole under another
# name first, so packages made at once from one build do not meet.
function(zeq_versioned_file template output version)
    file(READ ${template} text)
    string(REPLACE "@ZEQ_PACKAGE_VERSION@" "${version}" text "${text}")
    string(RANDOM LENGTH 12 token)
    file(WRITE ${output}.${token} "${text}")
    file(RENAME ${output}.${token} ${output})
endfunction()
