# The Windows build's tests (included by tests/CMakeLists.txt when cross-building for Windows).
#
# The in-process suites that are not about Linux are built for Windows from the same sources and
# run under Wine through CTest (CMAKE_CROSSCOMPILING_EMULATOR, WindowsDependencies.cmake), labelled
# "windows"; so are the fuzz targets' corpus replays. tests/windows adds the Windows program's own
# tests under Wine (its window in Xvfb, the gallery, the package). The Linux desktop's tests
# (scripts that start Linux programs, the desktop entry, the udev rule, the USB tier's VM) are not
# registered in this build.
#
# Windows programs expect a desktop, so the tests run on an X display, all in one session (a Wine
# server keeps the display of its first program): tests/windows/tier.sh runs them in Xvfb with
# openbox. zeq_windows_tests builds what the "windows" tests run, and nothing else:
#   cmake --build build-windows --target zeq_windows_tests && bash tests/windows/tier.sh build-windows
set(ZEQ_SUITE_LABEL windows)
set(ZEQ_TEST_DISCOVERY PRE_TEST)

# zeq_windows_test_target(<program> ...): zeq_windows_tests, building the suites and the other
# programs that the tests run, and the Wine prefix (which takes a while to make).
function(zeq_windows_test_target)
    add_custom_target(zeq_wine_prefix COMMAND ${ZEQ_WINE_RUN} --prepare COMMENT "Wine prefix for the tests" VERBATIM)
    get_property(programs GLOBAL PROPERTY ZEQ_TEST_PROGRAMS)
    foreach(program IN LISTS programs)
        add_dependencies(${program} zeq_wine_prefix)
    endforeach()
    add_custom_target(zeq_windows_tests)
    add_dependencies(zeq_windows_tests ${programs} ${ARGN})
endfunction()
