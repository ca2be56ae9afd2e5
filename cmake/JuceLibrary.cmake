# The JUCE modules the project uses, compiled once into one static library `zeq_juce`.
#
# JUCE's module targets are INTERFACE libraries that add their sources to every consumer; linking
# them into several of our libraries would compile and define them several times. So they are
# linked privately here, and their include paths and definitions are re-exported to consumers.
# Debian's JUCE decodes images with the system libpng and libjpeg (ZEQ_JUCE_PLATFORM_LIBRARIES,
# from Dependencies.cmake).
add_library(zeq_juce STATIC)

target_link_libraries(zeq_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
    PUBLIC
        juce::juce_recommended_config_flags
        ${ZEQ_JUCE_PLATFORM_LIBRARIES}
        Threads::Threads
        ${CMAKE_DL_LIBS})

target_compile_definitions(zeq_juce PUBLIC
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)

target_include_directories(zeq_juce INTERFACE $<TARGET_PROPERTY:zeq_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(zeq_juce INTERFACE $<TARGET_PROPERTY:zeq_juce,COMPILE_DEFINITIONS>)
