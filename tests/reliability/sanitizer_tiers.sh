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

# The suites whose threads meet: kernel primitives, the HID hosts' input delivery, the watcher
# and the controller with device callbacks, the update session's sequences and worker end to end
# (and the window's with its live session), zequpd's transfer and its stop, the reply channel they
# share, quitting at every stage, and the device link finalised under churn.
threaded='^(ProcTest|SignalTest|LockTest|HidInputDispatcherTest|NativeHidHostTest|SimulatedHidHostTest|HidUtilTest|HidCtrlTest|SessionSequence|SessionTransfer|SessionFaultCells|SessionQuit|WindowWithSession|ZequpdDeviceTest|ReplyChannelTest|DeviceLinkChurn)\.'
threaded="$threaded|^soak\\.plug\$"
threadedTargets=(kernel_tests hid_host_tests device_tests emulator_tests session_tests app_tests zequpd_device_tests
    link_tests reliability_tests reliability_plug_soak)

configure_asan()
{
    CC=clang CXX=clang++ cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=Release \
        -DZEQ_SANITIZE=address,undefined -DZEQ_FUZZ=ON -DZEQ_FUZZ_SECONDS="$seconds" \
        -DZEQ_USB_TIER=OFF -DZEQ_BUILD_BENCHMARKS=ON
    cmake --build "$asan" -j2
}

asan_built=0
for tier in "${tiers[@]}"; do
    case "$tier" in
        asan)
            [ $asan_built -eq 1 ] || { configure_asan; asan_built=1; }
            ctest --test-dir "$asan" -L '^(fast|soak)$' -j2 --output-on-failure
            ;;
        fuzz)
            [ $asan_built -eq 1 ] || { configure_asan; asan_built=1; }
            ctest --test-dir "$asan" -L fuzz -j2 --output-on-failure
            ;;
        tsan)
            CC=clang CXX=clang++ cmake -S . -B "$tsan" -DCMAKE_BUILD_TYPE=Release \
                -DZEQ_SANITIZE=thread -DZEQ_USB_TIER=OFF -DZEQ_BUILD_BENCHMARKS=ON
            cmake --build "$tsan" -j2 --target "${threadedTargets[@]}"
            ctest --test-dir "$tsan" -R "$threaded" -j2 --output-on-failure
            ;;
        *)
            echo "sanitizer_tiers.sh: unknown tier $tier (asan, tsan, fuzz)" >&2
            exit 2
            ;;
    esac
done
