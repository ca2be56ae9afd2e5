#!/usr/bin/env bash
# usb_scenarios.sh PROGRAM.exe HID_PROBE.exe WINE_RUN GADGET ZEQUPD REFERENCES RESULTS
#
# Inside the USB tier's VM (root, with the udev daemon as on a desktop): the Windows build under
# Wine against the emulated ZEQ-470 on the kernel's USB gadget. Wine's HID bus reads the kernel's
# hidraw nodes (the prefix that WINE_RUN uses has "Enable SDL" = 0, see wine-run.sh) and learns of
# plugs and unplugs from the udev daemon's events, so the Windows HID host sees the device through
# Windows' own interfaces (SetupAPI, hid.dll, ReadFile/WriteFile, device-interface notifications).
# Three scenarios:
#   hid-probe  the HID host lists the ZEQ-470 and opens it for input and for output reports;
#   update     ZEQUpdateProgram.exe updates it end to end as a user does (language screen, OK, the
#              ready screen with both versions, Start, the complete screen, OK) and the device's
#              report shows the update accepted with every section received byte-exact;
#   plug       started with no device: the not-connected screen; plugged in: the ready screen;
#              unplugged: the not-connected screen again; Close ends the program.
# Screens are judged against REFERENCES, the Windows gallery's pictures (drawn under Wine too).
# GADGET and ZEQUPD come from a Linux build of the same tree (zequpd makes the update file). On a
# failure the screenshot and the logs are copied to RESULTS. Prints "ok:" / "FAILED:" lines and
# "N passed, M failed".
set -uo pipefail
program=$1
probe=$2
run=$3
gadget=$4
zequpd=$5
references=$6
results=$7
batch=windows
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../usb/e2e/e2e_lib.sh"

prepared=$work/prepared
mkdir -p "$prepared"
ln -s "$references" "$prepared/ref"
"$here/../usb/e2e/make_update.sh" "$zequpd" "$prepared" big 80000 0 120001 1 65536 1025 90000

# The program under Wine: Wine names its X windows after the executable, in lower case. The first
# start also starts Wine's own processes, which under emulation takes a minute or more, and so can
# its first frame (Wine's desktop process starts beside it, all emulated).
app_as=("$run")
app_file=ZEQUpdateProgram.exe
app_class=zequpdateprogram.exe
app_window_seconds=240
first_screen_seconds=120
next_screen_seconds=60
transfer_seconds=300
quit_seconds=30

scenario_probe()
{
    scenario=hid-probe
    local up=0 status=0
    gadget_start && hidraw_present yes 30 || up=$?
    check "the device is plugged in (the kernel made its hidraw node)" '[ $up = 0 ]'
    "$run" "$probe" > "$work/probe.log" 2>&1 || status=$?
    sed 's/^/    /' "$work/probe.log"
    check "the Windows HID host lists the ZEQ-470 and opens it for input and output reports" '[ $status = 0 ]'
    tidy
}

scenario_update()
{
    scenario=update
    whole_update big
    tidy
}

# No device at the start; plugged in and out while the program runs.
scenario_plug()
{
    scenario=plug
    to_ready_by_plugging big
    unplugged_and_closed
    tidy
}

e2e_begin
"$here/../usb/vm/start-udevd.sh" || { echo "FAILED: the udev daemon did not start"; exit 1; }
timed scenario_probe
timed scenario_update
timed scenario_plug
wineserver -k 2> /dev/null
batch_end
