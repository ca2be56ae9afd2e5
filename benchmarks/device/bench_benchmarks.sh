#!/bin/bash
# bench_benchmarks.sh [BUILD_DIR] [RUNS] [PLUGS]
#
# zequpd for a service bench on the USB gadgets of the test VM, in one boot (build first: cmake
# --build BUILD_DIR). Four emulated ZEQ-470s (zeq_gadget_device), one per controller of the dummy
# host controller, and a 2 MiB update file. Prints, from usb_bench_benchmark:
#   - `zequpd flash --all` with one device plugged in and with all four, RUNS times each in turn
#     (default 5): the wall time of each and the ratio of their medians; CPU time (zequpd and its
#     children) per device; the peak resident memory of the parent and of each child;
#   - station mode (`zequpd flash --each`): PLUGS times (default 20) a device plugged in, updated
#     and unplugged again, the four in turn: the kernel's hidraw add event to the update's first
#     packet, median and p95.
# The VM has four processors, so that four updates can run side by side. Figures come from an
# emulated machine (QEMU TCG): they are for comparing changes, and slower than real hardware.
set -u

here=$(cd "$(dirname "$0")" && pwd)
e2e=$here/../../tests/usb/e2e

if [ "${1:-}" = "--inside-vm" ]; then
    bin=$2
    runs=$3
    plugs=$4
    gadget=$bin/zeq_gadget_device
    work=$(mktemp -d /tmp/zeq-bench.XXXXXX)
    source "$e2e/gadget_lib.sh"
    "$e2e/make_update.sh" "$bin/zequpd" "$work" large 300000 300000 300000 300000 300000 300000 297152 > /dev/null
    "$e2e/make_update.sh" "$bin/zequpd" "$work" small 16000 0 24001 1 8192 1025 9000 > /dev/null
    status=0

    gadgets_load 4 || { echo "the dummy controllers did not load" >&2; exit 1; }
    gadget_start_at 0
    for i in 1 2 3; do gadget_start_at "$i" --unplugged; done
    serial_present yes "$(gadget_serial 0)" 30
    echo "== zequpd flash --all: 1 device and 4 devices, in turn ($runs runs each; 2 MiB, no check of a restart)"
    "$bin/usb_bench_benchmark" together --single "$work/commands-0" --others "$work"/commands-{1,2,3} --runs "$runs" \
        -- "$bin/zequpd" flash --all --yes --json --verify 0 "$work/large.upd" || status=1
    gadgets_stop > /dev/null

    for i in 0 1 2 3; do serial_present no "$(gadget_serial "$i")" 20; done
    for i in 0 1 2 3; do gadget_start_at "$i" --unplugged; done
    echo "== zequpd flash --each: kernel add event -> first packet ($plugs plugs, the four devices in turn)"
    "$bin/usb_bench_benchmark" station --plug "$work"/commands-{0,1,2,3} --cycles "$plugs" \
        -- "$bin/zequpd" flash --each --yes --json --verify 0 "$work/small.upd" || status=1
    gadgets_stop > /dev/null
    rm -rf "$work"
    exit $status
fi

build=$(cd "${1:-build}" && pwd) || exit 2
vm="$build/usb-vm/run-in-vm"
if [ ! -x "$vm" ] || [ ! -x "$build/bin/usb_bench_benchmark" ]; then
    echo "bench_benchmarks.sh: build $build first (cmake --build $build)" >&2
    exit 2
fi
exec "$vm" --timeout 1800 --cpus 4 -- bash "$here/bench_benchmarks.sh" --inside-vm "$build/bin" "${2:-5}" "${3:-20}"
