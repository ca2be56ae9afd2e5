#!/usr/bin/env bash
# usb_scenarios.sh PROGRAM.exe HID_PROBE.exe WINE_RUN GADGET ZEQUPD REFERENCES RESULTS ZEQUPD.exe CONSOLE_PROBE.exe
#
# Inside the USB tier's VM (root, with the udev daemon as on a desktop): the Windows build under
# Wine against the emulated ZEQ-470 on the kernel's USB gadget. Wine's HID bus reads the kernel's
# hidraw nodes (the prefix that WINE_RUN uses has "Enable SDL" = 0, see wine-run.sh) and learns of
# plugs and unplugs from the udev daemon's events, so the Windows HID host sees the device through
# Windows' own interfaces (SetupAPI, hid.dll, ReadFile/WriteFile, device-interface notifications).
# The scenarios:
#   hid-probe  the HID host lists the ZEQ-470 with its serial string and opens it for input and
#              for output reports;
#   update     ZEQUpdateProgram.exe updates it end to end as a user does (language screen, OK, the
#              ready screen with both versions, Start, the complete screen, OK) and the device's
#              report shows the update accepted with every section received byte-exact;
#   plug       started with no device: the not-connected screen; plugged in: the ready screen;
#              unplugged: the not-connected screen again; Close ends the program;
#   zequpd-exe zequpd.exe devices lists it (text and JSON), flash --yes --json --device updates it
#              byte-exact;
#   zequpd-exe-console  zequpd.exe flash in a console (CONSOLE_PROBE): Ctrl+C at the question
#              (nothing sent), then the question answered by typing y, the progress line drawn in
#              place where the console interprets its sequences (plain lines under Wine), the update
#              byte-exact;
#   zequpd-exe-ctrl-c   Ctrl+C at the console in the middle of the transfer: 130, nothing sent after
#              the stop, and the device, started over, updated again.
#   zequpd-exe-all  two devices on two gadgets at once: zequpd.exe devices lists both, flash --all
#              updates both (one child zequpd.exe each), byte-exact.
# Screens are judged against REFERENCES, the Windows gallery's pictures (drawn under Wine too).
# GADGET and ZEQUPD come from a Linux build of the same tree (zequpd makes the update files). On a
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
zequpd_exe=$8
console_probe=$9
batch=windows
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../usb/e2e/e2e_lib.sh"

prepared=$work/prepared
mkdir -p "$prepared"
ln -s "$references" "$prepared/ref"
"$here/../usb/e2e/make_update.sh" "$zequpd" "$prepared" big 80000 0 120001 1 65536 1025 90000
# Long enough a transfer to be interrupted in its middle.
"$here/../usb/e2e/make_update.sh" "$zequpd" "$prepared" large 300000 300000 300000 300000 300000 300000 297152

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
    "$run" "$probe" 000001 > "$work/probe.log" 2>&1 || status=$?
    sed 's/^/    /' "$work/probe.log"
    check "the Windows HID host lists the ZEQ-470 with its serial string and opens it for input and output reports" '[ $status = 0 ]'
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

#==============================================================================
# zequpd.exe: its output in $work/zequpd.*, its status in $status.

# (Each run within the transfer's limit: one that hangs fails its checks, not the batch.)
zequpd_exe()
{
    status=0
    timeout -k 10 "$transfer_seconds" "$run" "$zequpd_exe" "$@" > "$work/zequpd.out" 2> "$work/zequpd.err" < /dev/null || status=$?
}
# result_field FILE FIELD: FIELD of the result event in the JSON lines of FILE (a summary follows it).
result_field() { jq -rs "map(select(.event == \"result\")) | last | .$2" "$1"; }
event_count() { jq -s "[.[] | select($2)] | length" "$1" 2>/dev/null || echo 0; }

# in_console PROBE-OPTIONS... -- ARGUMENTS...: zequpd.exe in a console of its own (the console
# probe); the screen in $work/screen.txt, the status in $status.
in_console()
{
    status=0
    timeout -k 10 $((transfer_seconds + 30)) "$run" "$console_probe" --seconds "$transfer_seconds" "$@" \
        > "$work/screen.txt" 2> "$work/console-probe.log" || status=$?
    sed 's/^/    probe: /' "$work/console-probe.log"
}

# device_updated FILE: the device wrote its report, accepted the update and holds FILE byte-exact.
device_updated()
{
    updated_file=$1
    check "the device wrote its report" 'gadget_stop'
    check "the device accepted the update, every section byte-exact" \
          'jq -e ".accepted and .sessions[-1].updateVersion == 123" "$work/report.json" > /dev/null && sections_intact "$updated_file" 0'
}

scenario_zequpd()
{
    scenario=zequpd-exe
    local up=0 path
    gadget_start && hidraw_present yes 30 || up=$?
    check "the device is plugged in" '[ $up = 0 ]'
    zequpd_exe devices --json
    cp "$work/zequpd.out" "$work/devices.json"
    path=$(jq -r '.devices[0].path' "$work/devices.json")
    check "zequpd.exe devices --json lists one ZEQ-470, firmware 1.02, open for reading and writing ($path)" \
          '[ $status = 0 ] && jq -e ".devices | length == 1 and .[0].version == \"1.02\" and .[0].readWrite" "$work/devices.json" > /dev/null'
    check "its path is the HID interface's, as Windows names it" '[[ "$path" == "\\\\?\\hid#vid_f055&pid_0470"* ]]'
    zequpd_exe devices
    check "zequpd.exe devices lists it as text" 'grep -qxF "$path  ZEQ-470  firmware 1.02  serial 000001  read/write: yes" "$work/zequpd.out" || { cat "$work/zequpd.out"; false; }'
    zequpd_exe flash --yes --json --device "$path" "$prepared/big.upd"
    echo "    $(tail -n 1 "$work/zequpd.out")"
    check "zequpd.exe flash --yes ends with status 0 (status $status)" '[ $status = 0 ]'
    check "the events begin with found (1.02, 1.23) and end with result complete" \
          '[ "$(head -n 1 "$work/zequpd.out" | jq -r "[.event, .deviceVersion, .fileVersion] | join(\" \")")" = "found 1.02 1.23" ] && [ "$(result_field "$work/zequpd.out" status)" = complete ]'
    check "seven section events" '[ "$(event_count "$work/zequpd.out" ".event == \"section\"")" = 7 ]'
    device_updated big
    check "zequpd.exe counted the packets the device received" \
          '[ "$(result_field "$work/zequpd.out" packets)" = "$(jq ".packets | length" "$work/report.json")" ]'
    tidy
}

# progress_shown_as_the_console_takes_it: the progress on the screen (screen.txt) is one line drawn
# in place where the console interprets control sequences, and plain lines where it shows them as
# text (Wine 8's console, which takes the mode and prints the sequences); the screen holds no
# sequence either way.
progress_shown_as_the_console_takes_it()
{
    local bars
    bars=$(grep -c "^\[[#-]*\] *[0-9]* %" "$work/screen.txt")
    if [ "$bars" = 0 ]; then
        echo "    (the console shows control sequences as text: plain lines)"
        grep -qx "progress 50 %" "$work/screen.txt" && grep -qx "finish: done, 100 %" "$work/screen.txt"
    else
        [ "$bars" = 1 ] && grep -qx "\[#\{40\}\] 100 %  finished" "$work/screen.txt"
    fi
}

# At a console: Ctrl+C at the question, then the question answered by typing y, and the progress
# as the console can show it. (TERM empty, as on Windows: a dumb one would ask for plain lines.)
scenario_zequpd_console()
{
    scenario=zequpd-exe-console
    gadget_start && hidraw_present yes 30
    TERM= in_console --when "1.02 to 1.23? [y/N]" --ctrl-c -- "$zequpd_exe" flash "$prepared/big.upd"
    check "Ctrl+C at the question ends zequpd.exe with status 130 (status $status)" \
          '[ $status = 130 ] && grep -qx "zequpd: interrupted before the update started" "$work/screen.txt"'
    check "the device received nothing" 'gadget_snapshot "$work/after.json" && jq -e ".packets | length == 0" "$work/after.json" > /dev/null'

    TERM= in_console --when "1.02 to 1.23? [y/N]" --type y -- "$zequpd_exe" flash "$prepared/big.upd"
    sed 's/^/    | /' "$work/screen.txt"
    check "zequpd.exe flash at a console, answered y, ends with status 0 (status $status)" '[ $status = 0 ]'
    check "the console shows the two versions" \
          'grep -qx "Current Version: Ver. 1.02" "$work/screen.txt" && grep -qx "Update Version: Ver. 1.23" "$work/screen.txt"'
    check "the progress shows as the console can show it" 'progress_shown_as_the_console_takes_it'
    check "no control sequence shows as text" '! grep -q "$(printf "\033")" "$work/screen.txt"'
    check "the result follows it" 'grep -q "^Update complete: " "$work/screen.txt"'
    device_updated big
    tidy
}

# Ctrl+C at the console once the transfer is under way: when section 3 is accepted (its JSON
# events to a file), with sections 1 and 2, 600,000 bytes, sent.
scenario_zequpd_ctrl_c()
{
    scenario=zequpd-exe-ctrl-c
    gadget_start && hidraw_present yes 30
    rm -f "$work/events.json"
    in_console --stdout "$work/events.json" --when '"section":3,' --ctrl-c -- \
               "$zequpd_exe" flash --yes --json "$prepared/large.upd"
    echo "    $(result_field "$work/events.json" reason)"
    check "Ctrl+C ends zequpd.exe with status 130 (status $status), the result interrupted" \
          '[ $status = 130 ] && [ "$(result_field "$work/events.json" status)" = interrupted ]'
    check "in the middle of the transfer ($(result_field "$work/events.json" packets) packets sent)" \
          '[ "$(result_field "$work/events.json" packets)" -gt 587 ] && [ "$(result_field "$work/events.json" packets)" -lt 2000 ]'
    sleep 2
    check "the device saw exactly the packets zequpd.exe sent before the stop, nothing after" \
          'gadget_snapshot "$work/after.json" && [ "$(jq ".packets | length" "$work/after.json")" = "$(result_field "$work/events.json" packets)" ]'
    check "the device did not finish" 'jq -e ".sessions[-1].finished | not" "$work/after.json" > /dev/null'
    # Started over (the device program anew, as after a power cycle), it takes a whole update again.
    gadget_stop
    hidraw_present no 20
    gadget_start && hidraw_present yes 30
    zequpd_exe flash --yes --json "$prepared/big.upd"
    check "the device that started over is updated again (status $status)" '[ $status = 0 ]'
    device_updated big
    tidy
}

# Two devices at once, each updated by a child zequpd.exe of its own (the Windows runner). Under
# Wine a device has no port, so each child is given its device by serial number or path.
scenario_zequpd_all()
{
    scenario=zequpd-exe-all
    local up=0 i
    gadgets_start 2 || up=$?
    check "two devices are plugged in" '[ $up = 0 ]'
    zequpd_exe devices --json
    check "zequpd.exe devices lists both" '[ $status = 0 ] && jq -e ".devices | length == 2" "$work/zequpd.out" > /dev/null'
    zequpd_exe flash --all --yes --json --verify 0 "$prepared/big.upd"
    cp "$work/zequpd.out" "$work/all.json"
    echo "    $(tail -n 1 "$work/all.json")"
    check "zequpd.exe flash --all ends with status 0 (status $status)" '[ $status = 0 ]'
    check "its summary: 2 devices, 2 complete, none failed" \
          '[ "$(tail -n 1 "$work/all.json" | jq -r "[.event, .devices, .complete, .failed] | map(tostring) | join(\" \")")" = "summary 2 2 0" ]'
    check "every device wrote its report" 'gadgets_stop'
    for i in 0 1; do
        check "device $i accepted one update, every section byte-exact" \
              'jq -e ".accepted and (.sessions | length) == 1" "$work/report-$i.json" > /dev/null && cp "$work/report-$i.json" "$work/report.json" && sections_intact big 0'
    done
    for i in 0 1; do serial_present no "$(gadget_serial "$i")" 20; done
}

e2e_begin
"$here/../usb/vm/start-udevd.sh" || { echo "FAILED: the udev daemon did not start"; exit 1; }
timed scenario_probe
timed scenario_update
timed scenario_plug
timed scenario_zequpd
timed scenario_zequpd_console
timed scenario_zequpd_ctrl_c
timed scenario_zequpd_all
wineserver -k 2> /dev/null
batch_end
