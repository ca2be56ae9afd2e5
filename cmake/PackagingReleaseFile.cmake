# A release that carries its update file (included by Packaging.cmake and PackagingWindows.cmake).
#
#   -DZEQ_RELEASE_UPDATE_FILE=/path/to/ZEQ470UP.upd
#
# names an update file that every package puts beside the program, as ZEQ470UP.upd (the only name
# the program looks for): <prefix>/lib/zeq-updater/ZEQ470UP.upd in the system layout (the .deb
# and the .rpm: /usr/lib/zeq-updater), beside ZEQUpdateProgram in the tarball. The packages'
# version then names the file's firmware (ReleaseVersion.cmake). zequpd inspect, the updater's own
# validation, checks the file when the program is built and again when the packages are made: an
# invalid file fails the build (or cpack) with zequpd's reason, so no release ships a file the
# program would refuse.
#
# In a build that trusts keys (ZEQ_TRUSTED_KEYS, TrustedKeys.cmake) the file's signature,
# <file>.minisig, must be there and verify with one of them (zequpd verify --key ...), at build
# and at cpack; it goes beside the update file as ZEQ470UP.upd.minisig.
#
# The same file runs in CMake's script mode to do the check:
#   cmake -DZEQUPD=path/to/zequpd -DUPDATE_FILE=file [-DKEYS=a.pub|b.pub] [-DSTAMP=file] -P PackagingReleaseFile.cmake
# fails with the reason when the file is invalid or not signed by one of KEYS, and touches STAMP
# when it passes.

if(CMAKE_SCRIPT_MODE_FILE)
    execute_process(COMMAND ${ZEQUPD} inspect ${UPDATE_FILE}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        # The "problem:" line of the report, or the one-line reason of an unreadable file.
        set(reason "")
        if(out MATCHES "problem: ([^\n]*)")
            set(reason "${CMAKE_MATCH_1}")
        endif()
        if(NOT reason)
            string(REGEX REPLACE "\n.*" "" reason "${err}")
        endif()
        if(NOT reason)
            set(reason "zequpd inspect ended with status ${status}")
        endif()
        # Indented lines come out unwrapped: the path and the reason stay whole.
        message(FATAL_ERROR "ZEQ_RELEASE_UPDATE_FILE is not a valid update file:\n  ${UPDATE_FILE}\n  ${reason}")
    endif()
    if(KEYS)
        string(REPLACE "|" ";" keys "${KEYS}")
        set(key_options "")
        foreach(key IN LISTS keys)
            list(APPEND key_options --key ${key})
        endforeach()
        execute_process(COMMAND ${ZEQUPD} verify ${key_options} ${UPDATE_FILE}
                        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
        if(NOT status EQUAL 0)
            string(REGEX REPLACE "\n.*" "" reason "${err}")
            message(FATAL_ERROR "ZEQ_RELEASE_UPDATE_FILE is not signed by a trusted key:\n  ${UPDATE_FILE}\n  ${reason}")
        endif()
    endif()
    if(STAMP)
        get_filename_component(stamp_folder ${STAMP} DIRECTORY)
        file(MAKE_DIRECTORY ${stamp_folder})
        file(TOUCH ${STAMP})
    endif()
    return()
endif()

# zeq_release_update_file(ZEQUPD <command> [DEPENDS <target or file>]): when ZEQ_RELEASE_UPDATE_FILE
# is set, checks it with <command> (a zequpd that runs on the build machine) when the program is
# built, and sets in the caller zeq_release_file (its absolute path, empty without one),
# zeq_release_signature and zeq_release_keys (ReleaseSignature.cmake).
function(zeq_release_update_file)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "ZEQUPD;DEPENDS" "")
    set(zeq_release_file "" PARENT_SCOPE)
    if(NOT ZEQ_RELEASE_UPDATE_FILE)
        return()
    endif()
    get_filename_component(file ${ZEQ_RELEASE_UPDATE_FILE} ABSOLUTE)
    if(NOT EXISTS ${file} OR IS_DIRECTORY ${file})
        message(FATAL_ERROR "ZEQ_RELEASE_UPDATE_FILE: no such file: ${file}")
    endif()
    message(STATUS "The packages carry the update file ${file}")
    include(${ZEQ_RELEASE_FILE_SCRIPT_DIR}/ReleaseSignature.cmake)
    zeq_release_signature(${file})

    set(stamp ${CMAKE_BINARY_DIR}/release/update-file.checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DZEQUPD=${arg_ZEQUPD} -DUPDATE_FILE=${file}
                "-DKEYS=${zeq_release_keys}" -DSTAMP=${stamp} -P ${ZEQ_RELEASE_FILE_SCRIPT}
        DEPENDS ${file} ${zeq_release_signature} ${ZEQ_RELEASE_FILE_SCRIPT} ${arg_DEPENDS}
        COMMENT "Checking the release update file ${file}"
        VERBATIM)
    add_custom_target(zeq_release_update_file ALL DEPENDS ${stamp})
    add_dependencies(ZEQUpdateProgram zeq_release_update_file)

    set(zeq_release_file ${file} PARENT_SCOPE)
    set(zeq_release_signature "${zeq_release_signature}" PARENT_SCOPE)
    set(zeq_release_keys "${zeq_release_keys}" PARENT_SCOPE)
endfunction()

# zeq_install_release_update_file(ZEQUPD <command> DESTINATION <folder> [COMPONENT <name>]
# [EXCLUDE_FROM_ALL]): installs the checked file (and its signature) as ZEQ470UP.upd beside the
# program, checking it again when it is installed: cpack packs what is there when it runs.
function(zeq_install_release_update_file)
    cmake_parse_arguments(PARSE_ARGV 0 arg "EXCLUDE_FROM_ALL" "ZEQUPD;DESTINATION;COMPONENT" "")
    set(where "")
    if(arg_COMPONENT)
        list(APPEND where COMPONENT ${arg_COMPONENT})
    endif()
    if(arg_EXCLUDE_FROM_ALL)
        list(APPEND where EXCLUDE_FROM_ALL)
    endif()
    install(CODE "
        execute_process(COMMAND \"${CMAKE_COMMAND}\" \"-DZEQUPD=${arg_ZEQUPD}\"
                                \"-DUPDATE_FILE=${zeq_release_file}\" \"-DKEYS=${zeq_release_keys}\"
                                -P \"${ZEQ_RELEASE_FILE_SCRIPT}\"
                        RESULT_VARIABLE zeq_release_status)
        if(NOT zeq_release_status EQUAL 0)
            message(FATAL_ERROR \"The release update file was not packed\")
        endif()"
        ${where})
    install(FILES ${zeq_release_file} RENAME ZEQ470UP.upd DESTINATION ${arg_DESTINATION}
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ ${where})
    if(zeq_release_signature)
        install(FILES ${zeq_release_signature} RENAME ZEQ470UP.upd.minisig DESTINATION ${arg_DESTINATION}
                PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ ${where})
    endif()
endfunction()

set(ZEQ_RELEASE_FILE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
set(ZEQ_RELEASE_FILE_SCRIPT_DIR ${CMAKE_CURRENT_LIST_DIR})
