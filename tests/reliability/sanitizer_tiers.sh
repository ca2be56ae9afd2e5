#!/usr/bin/env bash
# sanitizer_tiers.sh [asan] [tsan] [fuzz]    (no argument: all three)
#
# The sanitizer variants of the test run, each in its own build folder beside the plain build:
#   asan  build-asan: everything under AddressSanitizer + UndefinedBehaviorSanitizer (clang),
#         the fast tier and the short soaks (labels fast and soak; LeakSanitizer at every exit)
#   fuzz  build-asan: each libFuzzer target for ZEQ_FUZZ_SECONDS (default 60) seconds (label fuzz)
#   tsan  build-tsan: the threaded suites under ThreadSanitizer (clang): watcher, worker, device
#         callbacks, quitting during a transfer, finalising while reports arrive, and the short
#         plug/unplug soak
# Needs clang, libclang-rt-14-dev (sanitizer and libFuzzer runtimes) and llvm-14 (llvm-symbolizer
# for readable reports). ZEQ_ASAN_DIR, ZEQ_TSAN_DIR and ZEQ_FUZZ_SECONDS override the defaults.
set -euo pipefail
cd "$(dirname "$0")/../.."

asan=${ZEQ_ASAN_DIR:-build-asan}
tsan=${ZEQ_TSAN_DIR:-build-tsan}
seconds=${ZEQ_FUZZ_SECONDS:-60}
tiers=("$@")
[ ${#tiers[@]} -gt 0 ] || tiers=(asan fuzz tsan)

# The configurations, and the suites whose threads meet (kernel primitives, the HID hosts' input
# delivery, the watcher and the controller with device callbacks, the update session's sequences
# and worker, zequpd's transfer and its stop, the reply channel, quitting at every stage, the
# device link finalised under churn), are the presets asan, fuzz and tsan of CMakePresets.json.
# A build folder other than the preset's is given with -B.
ci_args=()
[ -n "${CI:-}" ] && ci_args+=(-DZEQ_WARNINGS_AS_ERRORS=ON)

configure_asan()
{
    cmake --preset asan -B "$asan" -DZEQ_FUZZ_SECONDS="$seconds" "${ci_args[@]}"
    cmake --build "$asan" -j2
}

asan_built=0
for tier in "${tiers[@]}"; do
    case "$tier" in
        asan)
            [ $asan_built -eq 1 ] || { configure_asan; asan_built=1; }
            ctest --preset asan --test-dir "$asan" -j2
            ;;
        fuzz)
            [ $asan_built -eq 1 ] || { configure_asan; asan_built=1; }
            ctest --preset fuzz --test-dir "$asan" -j2
            ;;
        tsan)
            cmake --preset tsan -B "$tsan" "${ci_args[@]}"
            cmake --build --preset tsan -j2
            ctest --preset tsan --test-dir "$tsan" -j2
            ;;
        *)
            echo "sanitizer_tiers.sh: unknown tier $tier (asan, tsan, fuzz)" >&2
            exit 2
            ;;
    esac
done
