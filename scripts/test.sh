#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test tier (fast, gui, soak and usb),
# then the sanitizer variants: the fast tier and short soaks under AddressSanitizer +
# UndefinedBehaviorSanitizer, each fuzz target for a minute, and the threaded suites under
# ThreadSanitizer (tests/reliability/sanitizer_tiers.sh, each in its own build folder), then the
# windows tier: the Windows build (MinGW-w64, build-windows) under Wine (tests/windows/tier.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zeq_install_packages "${ZEQ_BUILD_PACKAGES[@]}" "${ZEQ_DISPLAY_PACKAGES[@]}" "${ZEQ_TEST_PACKAGES[@]}" \
    "${ZEQ_SANITIZER_PACKAGES[@]}" "${ZEQ_WINDOWS_PACKAGES[@]}"

# The configurations are CMakePresets.json's (release, asan, tsan, mingw); CI (CI set) also turns
# every warning in the project's own code into an error.
ci_args=()
[ -n "${CI:-}" ] && ci_args+=(-DZEQ_WARNINGS_AS_ERRORS=ON)

build=${ZEQ_BUILD_DIR:-build}
cmake --preset release -B "$build" "${ci_args[@]}"
cmake --build "$build" -j2
ctest --preset all --test-dir "$build" -j2

bash tests/reliability/sanitizer_tiers.sh

windows_start=$(date +%s)
bash scripts/windows-build.sh --tests
bash tests/windows/tier.sh "${ZEQ_WINDOWS_BUILD_DIR:-build-windows}" -j2
echo "windows tier: $(( $(date +%s) - windows_start )) s (build and tests)"
