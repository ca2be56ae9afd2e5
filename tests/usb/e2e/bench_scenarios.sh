#!/usr/bin/env bash
# bench_scenarios.sh PROGRAM GADGET ZEQUPD PREPARED RESULTS
#
# Inside the test VM (root, no udev daemon): zequpd for a service bench against several emulated
# ZEQ-470s at once, one USB gadget (GADGET, zeq_gadget_device) per controller of the dummy host
# controller, each with its own serial number; and the window (PROGRAM, under Xvfb and openbox as
# in scenarios.sh) with two devices attached. Judged from zequpd's exit status and JSON lines, from
# sysfs (each device's port path) and from each device model's JSON report:
#   all-four        flash --all on four devices that restart at once after their update: one child
#                   per device, running at once; each complete and verified on its port path
#   one-unplugged   the same with the third unplugged for good during its blocks: the other three
#                   complete and are verified, the third is reported with its reason, exit 10
#   each-three      flash --each --count 3 with three devices plugged 2 s apart: each updated once,
#                   also across its restart
#   old-version     a device that comes back from its restart with its old version: exit 11
#   stop            SIGINT to the parent while two devices update: both stopped and reported, no
#                   packet after the stop, exit 130
#   window          the window with two devices attached updates exactly one, the one whose
#                   versions it shows, and the other receives nothing
# PREPARED is prepare.sh's folder; on a failure the screenshot and the logs go to RESULTS. Prints
# "ok:" / "FAILED:" lines and "N passed, M failed".
set -uo pipefail
batch=bench
program=$1
gadget=$2
zequpd=$3
prepared=$4
results=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"

# A failed check shows zequpd's output and the devices' problems, and keeps them with the shot.
check_failed()
{
    local keep="$results/$batch-$scenario-$failures" f
    mkdir -p "$keep"
    cp "$work/now.png" "$keep/screen.png" 2>/dev/null
    cp "$work"/*.log "$work"/*.json "$work"/bench.* "$keep/" 2>/dev/null
    cp "$work/app"/*.log "$keep/" 2>/dev/null
    for f in "$work"/bench.err "$work"/gadget-*-errors.log; do
        [ -s "$f" ] && { echo "    --- $(basename "$f"):"; tail -n 10 "$f" | sed 's/^/    /'; }
    done
}

#==============================================================================
# zequpd: bench_flash ARGS... in the foreground, bench_flash_bg ARGS... in the background (its
# process in $bench_pid); its JSON lines in bench.out, its standard error in bench.err, its exit
# status in $status.

status=
bench_flash()
{
    status=0
    "$zequpd" flash "$@" > "$work/bench.out" 2> "$work/bench.err" < /dev/null || status=$?
}

bench_pid=
bench_flash_bg()
{
    "$zequpd" flash "$@" > "$work/bench.out" 2> "$work/bench.err" < /dev/null &
    bench_pid=$!
}

bench_wait()   # bench_wait SECONDS: until the background zequpd has ended (status in $status)
{
    process_ended "$bench_pid" "$1" || return 1
    status=$ended_status
    bench_pid=
}

# port_of I: device I's USB port path as the kernel names it.
port_of() { usb_device_of "$(gadget_serial "$1")" | cut -d' ' -f2; }

# result_of PORT FILTER: jq's FILTER of the result line of the device on PORT (null: there is none).
result_of() { jq -rs --arg port "$1" "map(select(.event == \"result\" and .device.port == \$port)) | last | $2" "$work/bench.out"; }

# summary FILTER: jq's FILTER of the summary line, the last line.
summary() { tail -n 1 "$work/bench.out" | jq -r "select(.event == \"summary\") | $1"; }

# verified_on PORT: the device on PORT completed, came back with 1.23 and was verified.
verified_on()
{
    [ "$(result_of "$1" '[.status, .verified, .versionAfter, .exit] | map(tostring) | join(" ")')" = "complete true 1.23 0" ]
}

# every_line_names_its_device: every line but the summary carries the device's port and serial.
every_line_names_its_device()
{
    jq -se 'map(select(.event != "summary")) | length > 0 and all(.device.port != null and .device.serial != null)' \
        "$work/bench.out" > /dev/null
}

# one_session I: device I (its report written) accepted exactly one update.
one_session() { jq -e '.accepted and (.sessions | length) == 1' "$work/report-$1.json" > /dev/null; }

# received_nothing I: device I (its report written) has received no packet.
received_nothing() { jq -e '.packets | length == 0' "$work/report-$1.json" > /dev/null; }

bench_tidy()
{
    if [ -n "$bench_pid" ]; then kill -9 "$bench_pid" 2>/dev/null; wait "$bench_pid" 2>/dev/null; bench_pid=; fi
    if [ -n "$app_pid" ]; then kill -9 "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=; fi
    gadgets_stop > /dev/null
    local i
    for i in 0 1 2 3; do serial_present no "$(gadget_serial "$i")" 20; done
}

# A small file for most scenarios (1.23), and a 2 MiB one whose transfer lasts long enough to be
# stopped.
cp "$prepared/good.upd" "$work/update.upd"
"$here/make_update.sh" "$zequpd" "$work" large 300000 300000 300000 300000 300000 300000 297152 > /dev/null

#==============================================================================
# The scenarios.

scenario_all_four()
{
    scenario=all-four
    local up=0 i ports=()
    gadgets_start 4 --restart-after 0 || up=$?
    check "four devices that restart after their update are plugged in" '[ $up = 0 ]'
    for i in 0 1 2 3; do ports[$i]=$(port_of "$i"); done
    "$zequpd" devices --json > "$work/devices.json" 2> "$work/bench.err"
    for i in 0 1 2 3; do
        check "devices lists device $i with its port path ${ports[$i]} and serial $(gadget_serial "$i")" \
              'jq -e --arg port "${ports[$i]}" --arg serial "$(gadget_serial "$i")" "[.devices[] | select(.port == \$port and .serial == \$serial)] | length == 1" "$work/devices.json" > /dev/null'
    done
    bench_flash --all --yes --json "$work/update.upd"
    echo "    $(tail -n 1 "$work/bench.out")"
    check "flash --all ends with status 0 (status $status)" '[ "$status" = 0 ]'
    for i in 0 1 2 3; do
        check "device $i (${ports[$i]}): complete, back with 1.23, verified" 'verified_on "${ports[$i]}"'
        check "device $i restarted with 0x0123" 'gadget_wait_line_at "$i" "restarted 0x0123" 1 30'
    done
    check "the summary: 4 devices, 4 complete, 4 verified, none failed" \
          '[ "$(summary "[.devices, .complete, .verified, .failed, .exit] | map(tostring) | join(\" \")")" = "4 4 4 0 0" ]'
    check "every line names its device" 'every_line_names_its_device'
    # At once: before the first device's result, every device has sent its progress.
    check "the four updates ran at once (each device's progress before the first result)" \
          'jq -se "(map(.event) | index(\"result\")) as \$first | [.[:\$first][] | select(.event == \"progress\") | .device.port] | unique | length == 4" "$work/bench.out" > /dev/null'
    check "every device wrote its report" 'gadgets_stop'
    for i in 0 1 2 3; do check "device $i accepted one update" 'one_session "$i"'; done
    bench_tidy
}

scenario_one_unplugged()
{
    scenario=one-unplugged
    local up=0 i ports=()
    gadgets_load 4 || up=$?
    for i in 0 1 3; do gadget_start_at "$i" --restart-after 0 || up=$?; done
    gadget_start_at 2 --fault block:3:1=unplug:never || up=$?
    for i in 0 1 2 3; do serial_present yes "$(gadget_serial "$i")" 30 || up=$?; done
    check "four devices are plugged in, the third to unplug itself during section 3" '[ $up = 0 ]'
    for i in 0 1 2 3; do ports[$i]=$(port_of "$i"); done
    bench_flash --all --yes --json "$work/update.upd"
    echo "    $(result_of "${ports[2]}" .reason)"
    echo "    $(tail -n 1 "$work/bench.out")"
    check "flash --all ends with status 10, some devices failed (status $status)" '[ "$status" = 10 ]'
    for i in 0 1 3; do
        check "device $i (${ports[$i]}): complete, back with 1.23, verified" 'verified_on "${ports[$i]}"'
        echo "    device $i: $(result_of "${ports[$i]}" .seconds) s"
    done
    check "device 2 (${ports[2]}) failed in section 3 with exit status 1" \
          '[ "$(result_of "${ports[2]}" "[.status, .exit] | map(tostring) | join(\" \")")" = "failed 1" ] && [[ "$(result_of "${ports[2]}" .reason)" == "the update failed: section 3, block 2 of "* ]]'
    check "the summary names the failed device" \
          '[ "$(summary "[.devices, .complete, .failed, .exit, .failedDevices[0].port] | map(tostring) | join(\" \")")" = "4 3 1 10 ${ports[2]}" ]'
    check "standard error names it too" 'grep -qx "zequpd: 1 of 4 ZEQ-470s not updated: ${ports[2]}" "$work/bench.err"'
    check "every device wrote its report" 'gadgets_stop'
    for i in 0 1 3; do check "device $i accepted one update" 'one_session "$i"'; done
    check "device 2 did not accept the update" 'jq -e ".accepted | not" "$work/report-2.json" > /dev/null'
    bench_tidy
}

scenario_each_three()
{
    scenario=each-three
    local up=0 i ports=()
    gadgets_load 3 || up=$?
    for i in 0 1 2; do gadget_start_at "$i" --unplugged --restart-after 0 || up=$?; done
    check "three devices that restart after their update are ready, unplugged" '[ $up = 0 ]'
    bench_flash_bg --each --count 3 --yes --json "$work/update.upd"
    sleep 1
    for i in 0 1 2; do
        gadget_command_at "$i" plug
        sleep 2
    done
    check "station mode ends once the three are done" 'bench_wait 180'
    echo "    $(tail -n 1 "$work/bench.out")"
    check "with status 0 (status $status)" '[ "$status" = 0 ]'
    for i in 0 1 2; do
        ports[$i]=$(port_of "$i")
        check "device $i (${ports[$i]}): complete, back with 1.23, verified" 'verified_on "${ports[$i]}"'
    done
    check "the summary: 3 devices, 3 verified" \
          '[ "$(summary "[.devices, .verified, .exit] | map(tostring) | join(\" \")")" = "3 3 0" ]'
    check "every device wrote its report" 'gadgets_stop'
    for i in 0 1 2; do check "device $i was updated once, not again after its restart" 'one_session "$i"'; done
    bench_tidy
}

scenario_old_version()
{
    scenario=old-version
    local up=0 port
    gadgets_start 1 --restart-after 0 --restart-keeps-release || up=$?
    check "a device that keeps its old release across its restart is plugged in" '[ $up = 0 ]'
    port=$(port_of 0)
    bench_flash --yes --json --device "port:$port" "$work/update.upd"
    echo "    $(result_of "$port" .reason)"
    check "flash ends with status 11 (status $status)" '[ "$status" = 11 ]'
    check "the result: failed, back with 1.02, not verified, and why" \
          '[ "$(result_of "$port" "[.status, .versionAfter, .verified, .reason] | map(tostring) | join(\" / \")")" = "failed / 1.02 / false / the device reports 1.02 after the update" ]'
    check "the device wrote its report" 'gadgets_stop'
    check "the device accepted the transfer itself" 'one_session 0'
    bench_tidy
}

scenario_stop()
{
    scenario=stop
    local up=0 i ports=()
    gadgets_start 2 || up=$?
    check "two devices are plugged in" '[ $up = 0 ]'
    for i in 0 1; do ports[$i]=$(port_of "$i"); done
    bench_flash_bg --all --yes --json --verify 0 "$work/large.upd"
    for i in $(seq 900); do
        # (grep: a jq pass over the growing output each time is too slow under emulation)
        [ "$(grep '"event":"progress"' "$work/bench.out" 2>/dev/null | grep -o '"port":"[^"]*"' | sort -u | wc -l)" = 2 ] && break
        kill -0 "$bench_pid" 2>/dev/null || break
        sleep 0.1
    done
    check "both devices are being updated" 'kill -0 "$bench_pid" 2>/dev/null'
    kill -INT "$bench_pid"
    check "SIGINT to the parent ends it within 15 s" 'bench_wait 15'
    echo "    $(tail -n 1 "$work/bench.out")"
    check "with status 130 (status $status)" '[ "$status" = 130 ]'
    for i in 0 1; do check "device $i (${ports[$i]}) is reported interrupted" '[ "$(result_of "${ports[$i]}" .status)" = interrupted ]'; done
    sleep 2
    check "every device wrote its report" 'gadgets_stop'
    for i in 0 1; do
        check "device $i saw exactly the packets its zequpd sent before the stop, nothing after" \
              '[ "$(jq ".packets | length" "$work/report-$i.json")" = "$(result_of "${ports[$i]}" .packets)" ]'
    done
    bench_tidy
}

# The window with two devices: one plugged in before the start (1.02), the other (1.05) once the
# ready screen shows the first one's version; Start updates the first, and the second receives
# nothing. Then both (1.02) plugged in before the start: exactly one is updated.
scenario_window()
{
    scenario=window
    local up=0
    gadgets_load 2 || up=$?
    gadget_start_at 0 && serial_present yes "$(gadget_serial 0)" 30 || up=$?
    check "the first device is plugged in" '[ $up = 0 ]'
    to_ready good
    gadget_start_at 1 --release 0x0105 && serial_present yes "$(gadget_serial 1)" 30 || up=$?
    check "the second device (1.05) is plugged in" '[ $up = 0 ]'
    check "the ready screen still shows the first one's version, 1.02" 'stays_screen ready 3'
    start_and_watch $transfer_seconds
    check "the complete screen ends the update (last: $screen)" '[ "$screen" = complete ]'
    click_right
    check "OK on the complete screen ends the program promptly" 'app_ended $quit_seconds && [ "$app_status" = 0 ]'
    check "both devices wrote their reports" 'gadgets_stop'
    check "the device whose version the screen showed accepted the update" 'one_session 0'
    check "the other received nothing" 'received_nothing 1'
    bench_tidy

    scenario=window-both-at-start
    up=0
    for i in 0 1; do gadget_start_at "$i" && serial_present yes "$(gadget_serial "$i")" 30 || up=$?; done
    check "two devices (1.02) are plugged in before the start" '[ $up = 0 ]'
    to_ready good
    start_and_watch $transfer_seconds
    check "the complete screen ends the update (last: $screen)" '[ "$screen" = complete ]'
    click_right
    check "OK on the complete screen ends the program promptly" 'app_ended $quit_seconds && [ "$app_status" = 0 ]'
    check "both devices wrote their reports" 'gadgets_stop'
    check "exactly one device accepted the update, and the other received nothing" \
          '{ one_session 0 && received_nothing 1; } || { one_session 1 && received_nothing 0; }'
    bench_tidy
}

#==============================================================================

e2e_begin
timed scenario_all_four
timed scenario_one_unplugged
timed scenario_each_three
timed scenario_old_version
timed scenario_stop
timed scenario_window
batch_end
