#!/bin/sh
# soak_in_vm.sh [BUILD_DIR] [CYCLES]
#
# The plug/unplug soak on a real USB stack: the production device controller with the native
# (hidapi + libudev) host, against the emulated device on a USB gadget, in one boot of the USB
# tier's VM (default 100 cycles). Build BUILD_DIR first (cmake --build BUILD_DIR); it must be a
# build with the USB tier (ZEQ_USB_TIER=ON, the default). Prints the soak's figures.
set -eu
build=$(cd "${1:-build}" && pwd)
cycles=${2:-100}
vm="$build/usb-vm/run-in-vm"
if [ ! -x "$vm" ] || [ ! -x "$build/bin/reliability_plug_soak" ]; then
    echo "soak_in_vm.sh: build $build first (cmake --build $build)" >&2
    exit 2
fi
# An emulated machine enumerates a USB device in about a second: some 3 s per cycle.
exec "$vm" --timeout $((cycles * 6 + 120)) -- "$build/bin/reliability_plug_soak" --usb --cycles "$cycles"
