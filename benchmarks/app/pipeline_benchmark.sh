#!/bin/sh
# pipeline_benchmark.sh [BUILD_DIR] [--vm] [-- BENCHMARK OPTIONS...]
#
# The updater's cost per exchange: the whole transfer pipeline (worker, HidCtrl, HidUtil, host,
# device, input on the message thread, replyEvent) against a bare write-wait-read loop and against
# `zequpd flash` (run in-process) over the same host and device, and a 4 MiB update's wall time.
#   without --vm: in-process, on the simulated host with the emulated device answering at once;
#   with --vm:    in the USB tier's VM (QEMU TCG), through hidapi and the kernel's usbhid driver to
#                 the emulated device on a USB gadget (zeq_gadget_device). Figures from the
#                 emulated machine are for comparing the loops, not absolute.
# The build must have been made first (cmake --build BUILD_DIR).
set -eu

if [ "${1:-}" = "--inside-vm" ]; then
    bin=$2
    bench=$3
    shift 3
    out=/tmp/gadget.out
    fifo=/tmp/gadget-commands
    mkfifo "$fifo"
    "$bin/zeq_gadget_device" --commands "$fifo" > "$out" &
    gadget=$!
    exec 3> "$fifo"  # keeps the command FIFO open until quit
    i=0
    until grep -qx ready "$out" 2>/dev/null; do
        i=$((i + 1))
        [ $i -lt 300 ] || { echo "the gadget did not start" >&2; exit 1; }
        sleep 0.1
    done
    status=0
    "$bench" --native "$@" || status=$?
    echo quit >&3
    exec 3>&-
    wait $gadget || true
    exit $status
fi

build=build
vm=0
while [ $# -gt 0 ]; do
    case "$1" in
        --vm) vm=1; shift ;;
        --) shift; break ;;
        -*) echo "pipeline_benchmark.sh: unknown option $1" >&2; exit 2 ;;
        *) build=$1; shift ;;
    esac
done
build=$(cd "$build" && pwd)
bench="$build/benchmarks/app/controller_pipeline_benchmark"
if [ ! -x "$bench" ]; then
    echo "pipeline_benchmark.sh: build $build first (cmake --build $build)" >&2
    exit 2
fi

if [ $vm -eq 0 ]; then
    exec "$bench" "$@"
fi

runvm="$build/usb-vm/run-in-vm"
if [ ! -x "$runvm" ] || [ ! -x "$build/bin/zeq_gadget_device" ]; then
    echo "pipeline_benchmark.sh: the USB tier is not built in $build (zeq_usb_vm_images, zeq_gadget_device)" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
# The benchmark writes the update file beside itself: its folder must be writable in the VM.
exec "$runvm" --timeout 1800 --share "$build/benchmarks/app" -- \
    sh "$here/pipeline_benchmark.sh" --inside-vm "$build/bin" "$bench" "$@"
