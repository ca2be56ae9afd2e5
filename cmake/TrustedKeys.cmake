# The public keys a build trusts for update file signatures (minisign public key files).
#
#   -DZEQ_TRUSTED_KEYS="/path/old.pub;/path/new.pub"
#
# An empty list (the default) builds an updater that asks for no signature. With keys, the
# updater and zequpd accept an update file only with a ZEQ470UP.upd.minisig that one of them made
# (source/core/UpdateFileCheck.h).
#
# zeq_trusted_keys_source(<output.cpp> [<key.pub> ...]) generates, at build time, a source that
# defines zeq::signature::embeddedKeyFiles() with the keys; a key file that is not a minisign
# public key file fails the build with its name. The same file runs in CMake's script mode (cmake
# -P) to do the generation.

set(ZEQ_TRUSTED_KEYS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED ZEQ_KEYS_OUTPUT)
    string(REPLACE "|" ";" keys "${ZEQ_KEYS_FILES}")
    set(entries "")
    foreach(key IN LISTS keys)
        if(NOT EXISTS "${key}")
            message(FATAL_ERROR "ZEQ_TRUSTED_KEYS: no such file: ${key}")
        endif()
        file(STRINGS "${key}" lines LIMIT_COUNT 2)
        list(LENGTH lines count)
        set(line "")
        if(count EQUAL 2)
            list(GET lines 0 comment)
            list(GET lines 1 line)
            string(REGEX REPLACE "\r$" "" line "${line}")
        endif()
        # "RW" is the base64 of the algorithm "Ed"; 56 characters are the 42 bytes of algorithm,
        # key id and Ed25519 key.
        if(NOT count EQUAL 2 OR NOT comment MATCHES "^untrusted comment: " OR NOT line MATCHES "^RW[A-Za-z0-9+/]+$")
            message(FATAL_ERROR "ZEQ_TRUSTED_KEYS: not a minisign public key file: ${key}")
        endif()
        string(LENGTH "${line}" length)
        if(NOT length EQUAL 56)
            message(FATAL_ERROR "ZEQ_TRUSTED_KEYS: not a minisign public key file: ${key}")
        endif()
        string(APPEND entries "        \"untrusted comment: embedded key\\n${line}\\n\",\n")
    endforeach()

    file(WRITE "${ZEQ_KEYS_OUTPUT}.tmp"
        "// Generated at build time by cmake/TrustedKeys.cmake from the trusted public key files. Do not edit.\n"
        "#include \"signature/TrustedKeys.h\"\n\n"
        "std::vector<std::string> zeq::signature::embeddedKeyFiles()\n{\n"
        "    return {\n${entries}    };\n}\n")
    # Rewritten only when it changes, so a rebuild does not recompile it for nothing.
    file(COPY_FILE "${ZEQ_KEYS_OUTPUT}.tmp" "${ZEQ_KEYS_OUTPUT}" ONLY_IF_DIFFERENT)
    file(REMOVE "${ZEQ_KEYS_OUTPUT}.tmp")
    return()
endif()

set(ZEQ_TRUSTED_KEYS "" CACHE STRING
    "Minisign public key files (a list) whose signatures the updater accepts on the update file; empty: no signature asked for")

function(zeq_trusted_keys_source output)
    set(files "")
    foreach(key IN LISTS ARGN)
        get_filename_component(key "${key}" ABSOLUTE)
        list(APPEND files "${key}")
    endforeach()
    # A list cannot pass through -D intact; "|" never occurs in the paths used here.
    string(REPLACE ";" "|" joined "${files}")
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} "-DZEQ_KEYS_OUTPUT=${output}" "-DZEQ_KEYS_FILES=${joined}"
                -P ${ZEQ_TRUSTED_KEYS_SCRIPT}
        DEPENDS ${files} ${ZEQ_TRUSTED_KEYS_SCRIPT}
        COMMENT "Embedding the trusted public keys"
        VERBATIM)
endfunction()
