#!/usr/bin/env bash
# The Windows HID host under Wine against the emulated ZEQ-470 on the kernel's USB gadget, inside
# the USB tier's VM (not part of any tier: a probe of how far Wine's HID bus carries the device):
#
#   build/usb-vm/run-in-vm --share build-windows/wine -- \
#       tests/windows/usb_probe.sh build/bin/zeq_gadget_device build-windows
#
# Starts the emulated device, shows the kernel's hidraw nodes, then runs zeq_windows_hid_probe.exe
# under Wine (Wine's HID bus reads hidraw: "Enable SDL" = 0 in the build's prefix). Exit status:
# the probe's (0: the ZEQ-470 was listed and opened for input and output).
set -euo pipefail
gadget=$1
build=$(cd "$2" && pwd)
work=$(mktemp -d)

"$gadget" --release 0x0102 --report "$work/report.json" > "$work/gadget.log" 2>&1 &
gadget_pid=$!
for i in $(seq 300); do grep -qx ready "$work/gadget.log" 2>/dev/null && break; sleep 0.1; done
grep -qx ready "$work/gadget.log" || { echo "the emulated device did not start"; cat "$work/gadget.log"; exit 1; }
for i in $(seq 100); do ls /dev/hidraw* >/dev/null 2>&1 && break; sleep 0.1; done
echo "kernel: $(ls /dev/hidraw* 2>/dev/null | tr '\n' ' ')"
for node in /sys/class/hidraw/*; do
    [ -e "$node" ] && echo "  $(basename "$node"): $(grep HID_ID "$node/device/uevent")"
done

export WINEPREFIX=$build/wine/prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
status=0
timeout 120 wine "$build/bin/zeq_windows_hid_probe.exe" || status=$?
wineserver -k 2>/dev/null || true
kill "$gadget_pid" 2>/dev/null || true
exit $status
