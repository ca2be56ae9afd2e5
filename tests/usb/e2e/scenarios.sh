#!/usr/bin/env bash
# scenarios.sh BATCH PROGRAM GADGET ZEQUPD PREPARED RESULTS
#
# Inside the test VM (root, no udev daemon): the shipped updater under Xvfb and openbox against the
# emulated ZEQ-470 on a USB gadget, driven with xdotool as a user would and judged from screenshots
# (icon, progress bar, buttons' places; compared with the gallery's English screens) and from the
# device model's JSON report (e2e_lib.sh). BATCH is "flow" (the whole update, no device, a second
# start, quitting, the window and zequpd on one device) or "faults" (missing and corrupt update
# file, a declined section, a wrong reply code, an unplug during the transfer, the update file
# replaced before Start). PREPARED is prepare.sh's folder; on a failure the
# screenshot and the logs are copied to RESULTS. Prints "ok:" / "FAILED:" lines and
# "N passed, M failed".
set -uo pipefail
batch=$1
program=$2
gadget=$3
zequpd=$4
prepared=$5
results=$6
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"

# The batches.

# The whole update with the device plugged in before the start; OK on the complete screen quits.
scenario_update()
{
    scenario=update
    whole_update big
    tidy
}

# No device: not connected, plug in -> ready, unplug -> not connected; Close quits.
scenario_no_device()
{
    scenario=no-device
    to_ready_by_plugging good
    unplugged_and_closed
    tidy
}

# A second start brings the first window forward and opens none; Cancel quits at the language screen.
scenario_second_start()
{
    scenario=second-start
    app_start good
    check "the language screen shows" 'wait_screen language 30'
    xmessage -geometry +0+0 "another program" > /dev/null 2>&1 &
    local other_pid=$! other= i
    for i in $(seq 100); do
        other=$(xdotool search --onlyvisible --classname '^xmessage$' 2>/dev/null | head -1)
        [ -n "$other" ] && break
        sleep 0.2
    done
    timeout 10 xdotool windowactivate --sync "$other" 2>/dev/null
    check "another window is in front" '[ -n "$other" ] && [ "$(xdotool getactivewindow)" = "$other" ]'
    local status=0
    timeout 30 "$work/app/ZEQUpdateProgram" > "$work/app/second.log" 2>&1 || status=$?
    check "the second start ends by itself with status 0 (status $status)" '[ "$status" = 0 ]'
    check "still exactly one updater window" \
          '[ "$(xdotool search --onlyvisible --classname "^ZEQUpdateProgram\$" 2>/dev/null | wc -l)" = 1 ]'
    for i in $(seq 50); do [ "$(xdotool getactivewindow)" = "$window" ] && break; sleep 0.1; done
    check "the first window came to the front" '[ "$(xdotool getactivewindow)" = "$window" ]'
    kill "$other_pid" 2>/dev/null; wait "$other_pid" 2>/dev/null
    tidy
}

# Cancel on the language screen quits.
scenario_quit_language()
{
    scenario=quit-language
    app_start good
    check "the language screen shows" 'wait_screen language 30'
    click_left
    check "Cancel on the language screen ends the program promptly" 'app_ended 5 && [ "$app_status" = 0 ]'
    tidy
}

# Close on the ready screen quits.
scenario_quit_ready()
{
    scenario=quit-ready
    gadget_start && hidraw_present yes 30
    app_start good
    check "the language screen shows" 'wait_screen language 30'
    click_right
    check "OK shows the ready screen" 'wait_screen ready 15'
    click_left
    check "Close on the ready screen ends the program promptly" 'app_ended 5 && [ "$app_status" = 0 ]'
    check "the device saw no update" 'gadget_stop && jq -e "(.sessions | length) == 0" "$work/report.json" > /dev/null'
    tidy
}

# A missing or corrupt update file: the update-file error screen whatever the device does; OK quits.
scenario_bad_file()   # scenario_bad_file none|corrupt
{
    scenario=file-$1
    if [ "$1" = none ]; then gadget_start && hidraw_present yes 30; else gadget_start --unplugged; fi
    app_start "$1"
    check "the language screen shows" 'wait_screen language 30'
    click_right
    check "OK shows the update-file error screen" 'wait_screen update-file-error 15 && matches_ref update-file-error'
    if [ "$1" = none ]; then
        gadget_command unplug
        check "the device is unplugged" 'gadget_wait_line unplugged 1 20 && hidraw_present no 20'
    else
        gadget_command plug
        check "the device is plugged in" 'hidraw_present yes 30'
    fi
    check "the update-file error screen stays" 'stays_screen update-file-error 2'
    click_right
    check "OK on the update-file error screen ends the program promptly" 'app_ended 5 && [ "$app_status" = 0 ]'
    check "the device saw no update" 'gadget_stop && jq -e "(.sessions | length) == 0" "$work/report.json" > /dev/null'
    tidy
}

# to_updating FAULT...: device with these faults plugged in, program started, OK: the ready screen.
to_updating()
{
    local up=0
    gadget_start "$@" && hidraw_present yes 30 || up=$?
    check "the device is plugged in" '[ $up = 0 ]'
    to_ready good
}

scenario_declined()
{
    scenario=declined-section
    to_updating --decline 3
    start_and_watch 90
    check "a declined section still ends on the complete screen (last: $screen)" '[ "$screen" = complete ]'
    click_right
    check "OK quits" 'app_ended 5 && [ "$app_status" = 0 ]'
    check "the device wrote its report" 'gadget_stop'
    check "the device declined section 3: $(section 3)" 'jq -e ".sessions[0].sections[2].state == \"declined\"" "$work/report.json" > /dev/null'
    check "the device received every other section byte-exact and accepted the update" \
          'sections_intact good 3 && jq -e ".accepted" "$work/report.json" > /dev/null'
    tidy
}

scenario_wrong_code()
{
    scenario=wrong-code
    to_updating --fault block:3:2=wrong:0xFD
    start_and_watch 60
    check "a wrong reply code on a block ends on the error screen (last: $screen)" '[ "$screen" = error ]'
    click_right
    check "OK on the error screen ends the program promptly" 'app_ended 5 && [ "$app_status" = 0 ]'
    check "the device wrote its report" 'gadget_stop'
    check "the device answered block 2 of section 3 with the wrong code" \
          'jq -e "[.packets[] | select(.fault != null and .section == 3 and .block == 2)] | length == 1" "$work/report.json" > /dev/null'
    check "the device did not accept the update" 'jq -e ".accepted | not" "$work/report.json" > /dev/null'
    tidy
}

scenario_unplug()
{
    scenario=unplug-during-transfer
    to_updating --fault block:3:1=unplug:never
    click_right
    check "the device unplugs itself during the transfer" 'gadget_wait_line unplugged 1 60'
    local gone=$(date +%s)
    # The updater's own bound is two 10 s time-outs (the section request, the finish request) after
    # the unplug; the emulated machine adds seconds to screenshots and scheduling when the host is
    # busy (25 s seen at a load of 6), so the limit allows for that and still catches a hang.
    check "the error screen shows within about 20 s of the unplug" 'wait_screen error 35 && [ $(( $(date +%s) - gone )) -le 30 ]'
    echo "    error screen $(( $(date +%s) - gone )) s after the unplug"
    click_right
    check "OK on the error screen ends the program promptly" 'app_ended 5 && [ "$app_status" = 0 ]'
    tidy
}

# The window holds the device from the moment it takes it: zequpd started beside the ready screen
# exits 6 having sent nothing, and the window still updates the device.
scenario_window_holds()
{
    scenario=window-holds-the-device
    local up=0 status=0
    gadget_start && hidraw_present yes 30 || up=$?
    check "the device is plugged in before the start" '[ $up = 0 ]'
    to_ready good
    "$zequpd" flash --yes --json "$prepared/good.upd" > "$work/zequpd.out" 2> "$work/zequpd.err" < /dev/null || status=$?
    check "zequpd started beside the window exits 6, the device in use (status $status)" \
          '[ "$status" = 6 ] && [ "$(tail -n 1 "$work/zequpd.out" | jq -r .status)" = in-use ]'
    check "the device has received nothing" 'gadget_snapshot "$work/before.json" && [ "$(jq ".packets | length" "$work/before.json")" = 0 ]'
    update_completes
    check "the window updated the device, every section byte-exact" \
          'jq -e ".accepted and (.sessions | length) == 1" "$work/report.json" > /dev/null && sections_intact good 0'
    tidy
}

# zequpd holds the device (its transfer begun, then the process stopped, so it keeps holding it):
# the window started meanwhile says the device is in use, and shows the ready screen once zequpd
# has ended.
scenario_zequpd_holds()
{
    scenario=zequpd-holds-the-device
    gadget_start && hidraw_present yes 30
    "$zequpd" flash --yes --json "$prepared/big.upd" > "$work/zequpd.out" 2> "$work/zequpd.err" < /dev/null &
    local zequpd_pid=$! i
    for i in $(seq 300); do grep -q '"event":"start"' "$work/zequpd.out" 2>/dev/null && break; sleep 0.1; done
    kill -STOP "$zequpd_pid"
    check "zequpd has begun its transfer" 'grep -q "\"event\":\"start\"" "$work/zequpd.out"'
    app_start good
    check "the language screen shows first" 'wait_screen language $first_screen_seconds'
    click_right
    check "OK shows the in-use screen while zequpd holds the device" 'wait_screen in-use $next_screen_seconds && matches_ref in-use'
    kill -KILL "$zequpd_pid"
    wait "$zequpd_pid" 2>/dev/null
    check "the ready screen follows once zequpd has ended" 'wait_screen ready 30'
    click_left
    check "Close ends the program promptly" 'app_ended $quit_seconds && [ "$app_status" = 0 ]'
    tidy
}

# The update file replaced between the ready screen and Start by another valid file: the error
# screen, and not even the start packet reaches the device.
scenario_replaced_file()
{
    scenario=file-replaced-before-start
    gadget_start && hidraw_present yes 30
    to_ready good
    cp "$prepared/big.upd" "$work/app/ZEQ470UP.upd"
    click_right
    check "Start shows the error screen" 'wait_screen error 60'
    check "the device received nothing" 'gadget_snapshot "$work/after.json" && [ "$(jq ".packets | length" "$work/after.json")" = 0 ]'
    click_right
    check "OK on the error screen ends the program promptly" 'app_ended 5 && [ "$app_status" = 0 ]'
    tidy
}

#==============================================================================

e2e_begin
case "$batch" in
    flow)
        timed scenario_update
        timed scenario_no_device
        timed scenario_second_start
        timed scenario_quit_language
        timed scenario_quit_ready
        timed scenario_window_holds
        timed scenario_zequpd_holds
        ;;
    faults)
        timed scenario_bad_file none
        timed scenario_bad_file corrupt
        timed scenario_declined
        timed scenario_wrong_code
        timed scenario_unplug
        timed scenario_replaced_file
        ;;
    *)
        echo "unknown batch $batch"; exit 2 ;;
esac
batch_end
