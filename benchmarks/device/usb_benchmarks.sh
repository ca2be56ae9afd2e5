#!/bin/sh
# usb_benchmarks.sh [BUILD_DIR]
#
# Device-link figures on a real USB stack, measured in one boot of the USB tier's VM (the build
# must have been made first: cmake --build BUILD_DIR). Prints:
#   - as root with no udev daemon: plug latency (the kernel's hidraw add uevent → matchingCallBack),
#     removal latency, the setData → inputCallBack round trip, and hidapi's own enumerate/open
#     costs in the VM;
#   - the device watcher's idle CPU with no device and while it holds the device (when the idle-CPU
#     benchmark program is built);
#   - as on a desktop, with the udev daemon running the shipped rule: plug latency until the device
#     is usable (add uevent → matchingCallBack, and → the answer to a first packet) for an
#     unprivileged user whom a test rule gives the node (standing in for the seat's grant), and
#     the same for root under the daemon.
# Figures come from an emulated machine (QEMU TCG): they are for comparing changes, and they are
# slower than real hardware.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
vm_scripts=$here/../../tests/usb/vm

if [ "${1:-}" = "--inside-vm" ]; then
    bin=$2
    status=0
    echo "== device link on the USB gadget, root, no udev daemon (30 plug cycles, 1000 round trips)"
    "$bin/usb_device_link_benchmark" --cycles 30 --exchanges 1000

    idle="$bin/${ZEQ_IDLE_CPU_BENCHMARK:-device_idle_cpu_benchmark}"
    if [ -x "$idle" ]; then
        echo "== watcher idle CPU, no device"
        "$idle"
        echo "== watcher idle CPU, device held"
        fifo=/tmp/gadget-commands
        mkfifo "$fifo"
        "$bin/zeq_gadget_device" --commands "$fifo" > /tmp/gadget.out &
        gadget=$!
        i=0
        until grep -qx ready /tmp/gadget.out 2>/dev/null; do
            i=$((i + 1))
            [ $i -lt 200 ] || { echo "the gadget did not start" >&2; exit 1; }
            sleep 0.1
        done
        sleep 2  # enumeration by the host
        "$idle"
        echo quit > "$fifo"
        wait $gadget
    else
        echo "== watcher idle CPU: $idle is not built"
    fi

    # As on a desktop: the udev daemon applies the rules after the kernel has announced the node.
    # The device program (root) is plugged and unplugged by the benchmark through its FIFO.
    export SYSTEMD_IGNORE_CHROOT=1
    user=4700
    "$vm_scripts/start-udevd.sh" "$here/../../packaging/udev/70-zeq470.rules"
    "$vm_scripts/grant-device.sh" yes $user $user
    fifo=/tmp/plug-commands
    mkfifo -m 666 "$fifo"
    "$bin/zeq_gadget_device" --unplugged --commands "$fifo" > /tmp/plug-gadget.out &
    gadget=$!
    i=0
    until grep -qx ready /tmp/plug-gadget.out 2>/dev/null; do
        i=$((i + 1))
        [ $i -lt 200 ] || { echo "the gadget did not start" >&2; exit 1; }
        sleep 0.1
    done
    echo "== plug as an unprivileged user (uid $user) under the udev daemon (30 plug cycles)"
    "$vm_scripts/run-as-user.sh" $user $user "$bin/usb_user_plug_benchmark" --commands "$fifo" --cycles 30 || status=1
    echo "== the same as root under the udev daemon"
    "$bin/usb_user_plug_benchmark" --commands "$fifo" --cycles 30 || status=1
    echo quit > "$fifo"
    wait $gadget
    exit $status
fi

build=$(cd "${1:-build}" && pwd)
vm="$build/usb-vm/run-in-vm"
if [ ! -x "$vm" ] || [ ! -x "$build/bin/usb_device_link_benchmark" ] || [ ! -x "$build/bin/usb_user_plug_benchmark" ]; then
    echo "usb_benchmarks.sh: build $build first (cmake --build $build)" >&2
    exit 2
fi
# Two processors, so this program's uevent monitor and the device layer's run side by side.
exec "$vm" --timeout 900 --cpus 2 -- sh "$here/usb_benchmarks.sh" --inside-vm "$build/bin"
