#!/usr/bin/env bash
# Installs what is missing, builds the updater and starts it.
#  - With a ZEQ-470 attached: the real program, ZEQUpdateProgram, which takes ZEQ470UP.upd from its
#    own folder (build/bin); put the update file there first.
#  - Without one: the demo, ZEQUpdateDemo, the same updater with an emulated device on an
#    in-process USB host and a sample update file built beside it with zequpd.
# Without a desktop session it runs on a virtual display (Xvfb) with a window manager, served to
# VNC viewers on this machine (x11vnc), and says how to see and drive it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
packages=("${ZEQ_BUILD_PACKAGES[@]}")
[ -z "${DISPLAY:-}" ] && packages+=("${ZEQ_DISPLAY_PACKAGES[@]}" "${ZEQ_VIEWER_PACKAGES[@]}")
zeq_install_packages "${packages[@]}"

build=${ZEQ_BUILD_DIR:-build}
cmake --preset release -B "$build"

# The device's USB IDs, as the kernel lists HID devices (HID_ID=bus:vendor:product).
device_attached()
{
    grep -qsi '^HID_ID=0003:0000F055:00000470$' /sys/bus/hid/devices/*/uevent
}

if device_attached; then
    cmake --build "$build" -j2 --target ZEQUpdateProgram
    program="$build/bin/ZEQUpdateProgram"
    if [ ! -f "$build/bin/ZEQ470UP.upd" ]; then
        echo "A ZEQ-470 is attached: put the update file ZEQ470UP.upd into $build/bin/ first."
        echo "Starting anyway: the updater will show that the update file has an error."
    fi
else
    echo "No ZEQ-470 attached: starting the demo with an emulated device and a sample update file."
    cmake --build "$build" -j2 --target ZEQUpdateDemo
    program="$build/demo/ZEQUpdateDemo"
fi

if [ -z "${DISPLAY:-}" ]; then
    source tests/support/x11/viewer.sh
    x11_start
    x11_viewer_start
    echo "No DISPLAY: the updater runs on the virtual display $DISPLAY, until it is closed or Ctrl+C."
    x11_viewer_help
fi

"$program"
