# Every option of this build, in one place: what is built, how it is compiled, what the updater
# trusts and what the packages carry, and the Windows build's signing. Included first by the
# top-level CMakeLists.txt, and by the tests' release projects, which pack an already built
# updater with the same packaging (tests/desktop/release_project).
#
#   cmake -S . -B build -DZEQ_RELEASE_UPDATE_FILE=/path/ZEQ470UP.upd -DZEQ_TRUSTED_KEYS=/path/key.pub

# What is built.
option(ZEQ_BUILD_TESTS "Build the test suites" ON)
option(ZEQ_BUILD_BENCHMARKS "Build the benchmarks" ON)
option(ZEQ_USB_TIER "Build the USB tier's VM images and register its tests (Linux; needs qemu-system-x86, linux-image-amd64, busybox-static)" ON)

# How it is compiled. Hardening (cmake/Hardening.cmake: stack protector, fortified libc calls, full
# RELRO with BIND_NOW and PIE, or the PE equivalents) is on by default in optimised builds; the
# sanitizer builds drop what conflicts with them. The project's own code builds without a warning;
# CI keeps it so (scripts/test.sh with CI set).
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    set(zeq_hardening_default ON)
else()
    set(zeq_hardening_default OFF)
endif()
option(ZEQ_HARDENING "Build with the usual hardening flags of distribution packages" ${zeq_hardening_default})
option(ZEQ_WARNINGS_AS_ERRORS "Treat warnings in the project's own code as errors" OFF)
set(ZEQ_SANITIZE "" CACHE STRING
    "Sanitizers for all code, JUCE included: address,undefined or thread (empty: none)")
option(ZEQ_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang and ZEQ_SANITIZE=address,undefined)" OFF)
set(ZEQ_FUZZ_SECONDS 60 CACHE STRING "Seconds each fuzz target runs under CTest (label fuzz)")

# What the updater trusts and what the packages carry.
set(ZEQ_TRUSTED_KEYS "" CACHE STRING
    "Minisign public key files (a list) whose signatures the updater accepts on the update file; empty: no signature asked for")
set(ZEQ_RELEASE_UPDATE_FILE "" CACHE FILEPATH
    "An update file that the packages carry beside the program as ZEQ470UP.upd (checked with zequpd inspect)")
set(ZEQ_INSTALL_UDEV_RULES_DIR lib/udev/rules.d CACHE PATH
    "Where the system layout puts the udev rule (relative to CMAKE_INSTALL_PREFIX, or absolute)")

# The Windows build: Authenticode signing of its files (the key's password comes from the
# environment variable ZEQ_CODESIGN_PASSWORD, never from here), the build machine's zequpd that
# checks a release's update file, and the Linux build whose VM the windows tier's HID test uses.
set(ZEQ_CODESIGN_CERT "" CACHE FILEPATH "Code-signing certificate (PEM or DER) for the Windows packages; with ZEQ_CODESIGN_KEY")
set(ZEQ_CODESIGN_KEY "" CACHE FILEPATH "Private key of ZEQ_CODESIGN_CERT (its password: environment variable ZEQ_CODESIGN_PASSWORD)")
set(ZEQ_CODESIGN_PKCS12 "" CACHE FILEPATH "Code-signing certificate and key in one PKCS#12 file (its password: ZEQ_CODESIGN_PASSWORD)")
set(ZEQ_CODESIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time stamp server for the signatures (empty: none)")
set(ZEQ_CODESIGN_CA_FILE "" CACHE FILEPATH "CA certificates the signatures are verified against (empty: the system's)")
set(ZEQ_HOST_ZEQUPD "" CACHE FILEPATH
    "zequpd built for the build machine (build/bin/zequpd): checks the release update file")
set(ZEQ_HOST_BUILD_DIR "" CACHE PATH
    "A Linux build of this tree whose USB tier's VM the windows tier runs its HID test in (empty: no such test)")
