# Sanitizer builds and the libFuzzer option.
#
#   -DZEQ_SANITIZE=address,undefined   AddressSanitizer (with LeakSanitizer) + UndefinedBehaviorSanitizer
#   -DZEQ_SANITIZE=thread              ThreadSanitizer
#   -DZEQ_FUZZ=ON                      the libFuzzer targets in fuzz/ (clang, with address,undefined)
#
# The flags go to every target defined after this file is included: the project's code and the
# JUCE modules, which zeq_juce compiles from source, so ThreadSanitizer sees the toolkit's own
# threads, locks and events as well. Prebuilt libraries (GoogleTest, hidapi, libudev, fontconfig,
# the C++ runtime) are not instrumented; ThreadSanitizer still sees their pthread calls.
#
# Each executable gets built-in runtime defaults (cmake/sanitizers/SanitizerDefaults.cpp): any
# report fails the program, and the suppression files in cmake/sanitizers/ (third-party code only,
# each entry with its reason) are read from the source tree. Options set in the environment
# (ASAN_OPTIONS, UBSAN_OPTIONS, TSAN_OPTIONS, LSAN_OPTIONS) are applied on top.
#
# Sanitizer builds are Release builds with line tables (-g1) and frame pointers, so reports name
# files and lines. Use clang (CC=clang CXX=clang++) for the fuzzers; GCC works for the others.


if(ZEQ_SANITIZE)
    string(REPLACE "," ";" zeq_sanitizer_list "${ZEQ_SANITIZE}")
    foreach(s IN LISTS zeq_sanitizer_list)
        if(NOT s MATCHES "^(address|undefined|thread)$")
            message(FATAL_ERROR "ZEQ_SANITIZE: unknown sanitizer '${s}' (address, undefined, thread)")
        endif()
    endforeach()
    if("thread" IN_LIST zeq_sanitizer_list AND "address" IN_LIST zeq_sanitizer_list)
        message(FATAL_ERROR "ZEQ_SANITIZE: thread cannot be combined with address; use two build folders")
    endif()

    add_compile_options(-fsanitize=${ZEQ_SANITIZE} -fno-omit-frame-pointer -g1)
    add_link_options(-fsanitize=${ZEQ_SANITIZE})
    if("undefined" IN_LIST zeq_sanitizer_list)
        # Undefined behaviour ends the program like any other report, so a test cannot pass over it.
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()

    # Runtime defaults for every executable of the build, attached once all targets exist.
    add_library(zeq_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizers/SanitizerDefaults.cpp)
    target_compile_definitions(zeq_sanitizer_defaults PRIVATE
        ZEQ_SANITIZER_SUPPRESSIONS_DIR="${CMAKE_CURRENT_LIST_DIR}/sanitizers")

    function(zeq_attach_sanitizer_defaults directory)
        get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                target_sources(${target} PRIVATE $<TARGET_OBJECTS:zeq_sanitizer_defaults>)
            endif()
        endforeach()
        get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
        foreach(subdirectory IN LISTS subdirectories)
            zeq_attach_sanitizer_defaults(${subdirectory})
        endforeach()
    endfunction()
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zeq_attach_sanitizer_defaults ${CMAKE_SOURCE_DIR})
endif()

if(ZEQ_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ZEQ_FUZZ needs clang (libFuzzer): configure with CC=clang CXX=clang++")
    endif()
    if(NOT ZEQ_SANITIZE MATCHES "address")
        message(FATAL_ERROR "ZEQ_FUZZ needs -DZEQ_SANITIZE=address,undefined")
    endif()
endif()
