# Third-party packages, all from the distribution (see README "Dependencies").
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    include(WindowsDependencies)
    return()
endif()

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(CLI11 2 CONFIG REQUIRED) # zequpd's command line (header-only)
# What the toolkit's modules need from the system beyond their own sources (image decoding).
set(ZEQ_JUCE_PLATFORM_LIBRARIES juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
    pkg_check_modules(UDEV REQUIRED IMPORTED_TARGET libudev)
    pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
endif()

# Signature verification of the update file (Ed25519, BLAKE2b): libsodium.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
add_library(zeq_sodium INTERFACE)
target_link_libraries(zeq_sodium INTERFACE PkgConfig::SODIUM)

if(ZEQ_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()

if(ZEQ_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
