# zeq_add_test_suite(NAME SOURCES a.cpp ... LIBRARIES lib ... [LABELS l ...] [JUCE]
#                    [PROPERTIES prop value ...])
#
# One GoogleTest executable per area, each test case registered with CTest. With JUCE the suite
# gets a main that initialises the toolkit's message thread (works without a display). Each suite
# runs from its own folder, so files it puts beside itself (an update file) touch no other suite.
# Without LABELS a suite is labelled ZEQ_SUITE_LABEL: "fast", or "windows" in the Windows build
# (WindowsTests.cmake). The suites are listed in the global property ZEQ_TEST_PROGRAMS. Their test
# cases are listed after each link (ZEQ_TEST_DISCOVERY POST_BUILD), or when CTest starts
# (PRE_TEST: the Windows build, whose programs need the display that its test session provides).
if(NOT DEFINED ZEQ_SUITE_LABEL)
    set(ZEQ_SUITE_LABEL fast)
endif()
if(NOT DEFINED ZEQ_TEST_DISCOVERY)
    set(ZEQ_TEST_DISCOVERY POST_BUILD)
endif()

function(zeq_add_test_suite name)
    cmake_parse_arguments(ARG "JUCE" "" "SOURCES;LIBRARIES;LABELS;PROPERTIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gmock zeq_warnings)
    if(ARG_JUCE)
        target_link_libraries(${name} PRIVATE zeq_test_main_juce)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set(labels ${ZEQ_SUITE_LABEL})
    if(ARG_LABELS)
        set(labels ${ARG_LABELS})
    endif()
    set_property(GLOBAL APPEND PROPERTY ZEQ_TEST_PROGRAMS ${name})
    gtest_discover_tests(${name}
        DISCOVERY_MODE ${ZEQ_TEST_DISCOVERY}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${labels}" TIMEOUT 120 ${ARG_PROPERTIES})
endfunction()

# zeq_test_signing_key(DIR): a minisign key pair made at build time in DIR (test.pub and test.key,
# the secret key without a password; no secret key lies in the repository) and DIR/TrustedKeys.cpp,
# which makes a program it is compiled into trust that key alone (source/core/signature/
# TrustedKeys.h: the program's own definition wins over the zeq_trusted_keys library's).
function(zeq_test_signing_key dir)
    find_program(ZEQ_MINISIGN minisign REQUIRED)
    add_custom_command(OUTPUT ${dir}/test.pub ${dir}/test.key
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${ZEQ_MINISIGN} -G -f -W -p ${dir}/test.pub -s ${dir}/test.key
        COMMENT "Making a test signing key pair with minisign"
        VERBATIM)
    zeq_trusted_keys_source(${dir}/TrustedKeys.cpp ${dir}/test.pub)
endfunction()

# zeq_add_script_test(NAME TIMEOUT SECONDS COMMAND command [arg ...])
#
# A test that starts processes of its own (a display server and window manager, the program under
# test, a VM): it runs in a process group of its own (tests/support/test_group.sh), which ends with
# it, and it is stopped after SECONDS with what still ran listed. CTest's TIMEOUT is set a little
# above, so the test's own limit always comes first and nothing it started outlives it. Set the
# other properties (LABELS, RESOURCE_LOCK) with set_tests_properties as usual.
function(zeq_add_script_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "COMMAND" ${ARGN})
    if(NOT ARG_TIMEOUT OR NOT ARG_COMMAND)
        message(FATAL_ERROR "zeq_add_script_test(${name}): TIMEOUT and COMMAND are required")
    endif()
    math(EXPR ctest_timeout "${ARG_TIMEOUT} + 20")
    add_test(NAME ${name}
             COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/test_group.sh ${ARG_TIMEOUT} ${ARG_COMMAND})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ctest_timeout})
endfunction()
