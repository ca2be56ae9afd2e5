#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test tier (fast, gui, soak and usb),
# then the sanitizer variants: the fast tier and short soaks under AddressSanitizer +
# UndefinedBehaviorSanitizer, each fuzz target for a minute, and the threaded suites under
# ThreadSanitizer (tests/reliability/sanitizer_tiers.sh, each in its own build folder).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zeq_install_packages "${ZEQ_BUILD_PACKAGES[@]}" "${ZEQ_DISPLAY_PACKAGES[@]}" "${ZEQ_TEST_PACKAGES[@]}" \
    "${ZEQ_SANITIZER_PACKAGES[@]}"

build=${ZEQ_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure -j2

bash tests/reliability/sanitizer_tiers.sh
