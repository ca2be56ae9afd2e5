#!/usr/bin/env bash
# Builds the updater for 64-bit Windows on Debian, with MinGW-w64, into build-windows/
# ($ZEQ_WINDOWS_BUILD_DIR); installs the Debian packages it needs when they are missing.
#
#   scripts/windows-build.sh                 build-windows/bin/ZEQUpdateProgram.exe
#   scripts/windows-build.sh --tests         ... and everything the windows tests run, with the Linux
#                                            build's USB tier VM, emulated device and zequpd for the
#                                            HID test (then: bash tests/windows/tier.sh build-windows)
#   scripts/windows-build.sh --package       ... and the packages: the zip, the installer and the MSI
#   scripts/windows-build.sh --package -DZEQ_RELEASE_UPDATE_FILE=/path/to/ZEQ470UP.upd
#                                            release packages carrying that update file
#   ZEQ_CODESIGN_PASSWORD=... scripts/windows-build.sh --package -DZEQ_CODESIGN_PKCS12=/path/to/signer.p12
#                                            signed packages (cmake/PackagingWindowsSigning.cmake)
#
# Further arguments go to CMake. A release update file is checked with zequpd built for this
# machine (build/bin/zequpd, made here when missing); the Linux build ($ZEQ_BUILD_DIR, default build)
# is made here as far as these need it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

tests=no
package=no
cmake_args=()
for argument in "$@"; do
    case "$argument" in
        --tests) tests=yes ;;
        --package) package=yes ;;
        *) cmake_args+=("$argument") ;;
    esac
done

zeq_install_packages "${ZEQ_BUILD_PACKAGES[@]}" "${ZEQ_WINDOWS_PACKAGES[@]}"
[ "$tests" = yes ] && zeq_install_packages "${ZEQ_DISPLAY_PACKAGES[@]}" "${ZEQ_TEST_PACKAGES[@]}"

build=${ZEQ_WINDOWS_BUILD_DIR:-build-windows}

host_build=${ZEQ_BUILD_DIR:-build}
host_targets=()
if printf '%s\n' "${cmake_args[@]:-}" | grep -q '^-DZEQ_RELEASE_UPDATE_FILE=.'; then
    host_targets+=(zequpd)
    cmake_args+=("-DZEQ_HOST_ZEQUPD=$(realpath -m "$host_build")/bin/zequpd")
fi
if [ "$tests" = yes ]; then
    # The HID test runs in the Linux build's USB tier VM, with its emulated device and zequpd.
    host_targets+=(zequpd zeq_gadget_device zeq_usb_vm_images)
    cmake_args+=("-DZEQ_HOST_BUILD_DIR=$(realpath -m "$host_build")")
fi
if [ ${#host_targets[@]} -gt 0 ]; then
    cmake --preset release -B "$host_build" >/dev/null
    cmake --build "$host_build" -j2 --target "${host_targets[@]}"
fi

# The mingw preset (CMakePresets.json); CI (CI set) turns warnings in the project's code into errors.
[ -n "${CI:-}" ] && cmake_args+=(-DZEQ_WARNINGS_AS_ERRORS=ON)
cmake --preset mingw -B "$build" "${cmake_args[@]}"

targets=(ZEQUpdateProgram)
[ "$tests" = yes ] && targets+=(zeq_windows_tests)
cmake --build "$build" -j2 --target "${targets[@]}"

if [ "$package" = yes ]; then
    (cd "$build" && cpack)
    cmake --build "$build" --target zeq_msi
fi
echo "Built $build/bin/ZEQUpdateProgram.exe"
