# zeq_add_test_suite(NAME SOURCES a.cpp ... LIBRARIES lib ... [LABELS l ...] [JUCE])
#
# One GoogleTest executable per area, each test case registered with CTest. With JUCE the suite
# gets a main that initialises the toolkit's message thread (works without a display).
function(zeq_add_test_suite name)
    cmake_parse_arguments(ARG "JUCE" "" "SOURCES;LIBRARIES;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest GTest::gmock zeq_warnings)
    if(ARG_JUCE)
        target_link_libraries(${name} PRIVATE zeq_test_main_juce)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set(labels fast)
    if(ARG_LABELS)
        set(labels ${ARG_LABELS})
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${labels}" TIMEOUT 120)
endfunction()
