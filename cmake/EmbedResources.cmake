# zeq_embed_resources(<target> OUTPUT_DIR <dir> RESOURCES <file> ...)
#
# Embeds resource files into <target> as byte arrays, generated at build time into
# <dir>/Binary.cpp and <dir>/Binary.h. A file named <stem>.<ext> yields
#   <stem>_<ext>_array     the file's bytes exactly as stored (no terminating zero is added)
#   <stem>_<ext>_pointer   a `const char*` variable holding the array's address
#   <stem>_<ext>_length    the number of bytes, a constant in Binary.h, private to each unit that
#                          includes it
# The arrays and pointers are defined in Binary.cpp. Both files are written again whenever a
# resource or this script changes.
#
# The same file runs in CMake's script mode (cmake -P) to do the generation.

set(ZEQ_EMBED_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(zeq_embed_resources target)
    cmake_parse_arguments(ARG "" "OUTPUT_DIR" "RESOURCES" ${ARGN})
    if(NOT ARG_OUTPUT_DIR OR NOT ARG_RESOURCES)
        message(FATAL_ERROR "zeq_embed_resources: OUTPUT_DIR and RESOURCES are required")
    endif()

    set(files "")
    foreach(resource IN LISTS ARG_RESOURCES)
        get_filename_component(resource "${resource}" ABSOLUTE)
        list(APPEND files "${resource}")
    endforeach()
    # A list cannot pass through -D intact; "|" never occurs in the paths used here.
    string(REPLACE ";" "|" joined "${files}")

    add_custom_command(
        OUTPUT ${ARG_OUTPUT_DIR}/Binary.cpp ${ARG_OUTPUT_DIR}/Binary.h
        COMMAND ${CMAKE_COMMAND}
                "-DZEQ_EMBED_OUTPUT_DIR=${ARG_OUTPUT_DIR}"
                "-DZEQ_EMBED_FILES=${joined}"
                -P ${ZEQ_EMBED_RESOURCES_SCRIPT}
        DEPENDS ${files} ${ZEQ_EMBED_RESOURCES_SCRIPT}
        COMMENT "Embedding resources into ${target}"
        VERBATIM)

    target_sources(${target} PRIVATE ${ARG_OUTPUT_DIR}/Binary.cpp ${ARG_OUTPUT_DIR}/Binary.h)
    target_include_directories(${target} PUBLIC ${ARG_OUTPUT_DIR})
endfunction()

# Script mode: write Binary.cpp and Binary.h.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED ZEQ_EMBED_OUTPUT_DIR)
    string(REPLACE "|" ";" files "${ZEQ_EMBED_FILES}")

    set(header "// Generated at build time by cmake/EmbedResources.cmake from the resource files. Do not edit.\n")
    string(APPEND header "// Each resource: the bytes (<stem>_<ext>_array), a pointer to them (<stem>_<ext>_pointer) and\n")
    string(APPEND header "// their number (<stem>_<ext>_length). The arrays carry no terminating zero byte.\n")
    string(APPEND header "#pragma once\n\n")
    set(source "// Generated at build time by cmake/EmbedResources.cmake from the resource files. Do not edit.\n")
    string(APPEND source "#include \"Binary.h\"\n")

    foreach(file IN LISTS files)
        get_filename_component(name "${file}" NAME)
        string(MAKE_C_IDENTIFIER "${name}" symbol)   # "english.txt" -> "english_txt"
        file(READ "${file}" hex HEX)
        string(LENGTH "${hex}" digits)
        math(EXPR length "${digits} / 2")
        if(length EQUAL 0)
            message(FATAL_ERROR "Resource ${file} is empty")
        endif()

        # 16 bytes to a line, each as 0xNN.
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
        string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
                             "\\1\n    " bytes "${bytes}")

        string(APPEND header "// ${name}\n")
        string(APPEND header "extern const unsigned char ${symbol}_array[${length}];\n")
        string(APPEND header "extern const char* ${symbol}_pointer;\n")
        string(APPEND header "static const int ${symbol}_length = ${length};\n\n")

        string(APPEND source "\n// ${name}, ${length} bytes\n")
        string(APPEND source "const unsigned char ${symbol}_array[${length}] = {\n    ${bytes}\n};\n")
        string(APPEND source "const char* ${symbol}_pointer = reinterpret_cast<const char*> (${symbol}_array);\n")
    endforeach()

    file(WRITE "${ZEQ_EMBED_OUTPUT_DIR}/Binary.h" "${header}")
    file(WRITE "${ZEQ_EMBED_OUTPUT_DIR}/Binary.cpp" "${source}")
endif()
