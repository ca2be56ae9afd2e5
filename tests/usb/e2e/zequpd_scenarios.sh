#!/usr/bin/env bash
# zequpd_scenarios.sh ZEQUPD GADGET
#
# Inside the test VM (root): `zequpd devices` and `zequpd flash` with the native hidapi + libudev
# host and the kernel's usbhid driver, against the emulated ZEQ-470 on a USB gadget (GADGET,
# zeq_gadget_device, driven through its command FIFO). Judged from zequpd's exit status and JSON
# events and from the device model's JSON report: a whole update byte-exact, a declined section,
# a wrong reply, an unplug during the blocks, a device plugged in during --wait, SIGINT in the
# middle of the transfer, the update file replaced by a FIFO during the transfer, two zequpd at
# once on one device, and standard output that cannot be written. Prints "ok:" / "FAILED:" lines
# and "N passed, M failed".
set -uo pipefail
batch=zequpd
zequpd=$1
gadget=$2

work=$(mktemp -d /tmp/zeq-zequpd.XXXXXX)
source "$(cd "$(dirname "$0")" && pwd)/batch_lib.sh"

# A failed check shows zequpd's and the device's output.
check_failed()
{
    local f
    for f in "$work"/zequpd.out "$work"/zequpd.err "$work"/gadget-errors.log; do
        [ -s "$f" ] && { echo "    --- $(basename "$f"):"; tail -n 15 "$f" | sed 's/^/    /'; }
    done
}

#==============================================================================
# zequpd: run in the foreground (flash ARGS...) or in the background (flash_bg ARGS...), output in
# zequpd.out / zequpd.err, exit status in $status, seconds taken in $took. The gadget here does not
# restart after its update, so flash does not wait for a restart (--verify 0).

status=
took=0
flash()
{
    local start=$(now_ms)
    status=0
    "$zequpd" flash --verify 0 "$@" > "$work/zequpd.out" 2> "$work/zequpd.err" < /dev/null || status=$?
    took=$(( ($(now_ms) - start) / 1000 ))
}

zequpd_pid=
flash_bg()
{
    "$zequpd" flash --verify 0 "$@" > "$work/zequpd.out" 2> "$work/zequpd.err" < /dev/null &
    zequpd_pid=$!
}

flash_wait()   # flash_wait SECONDS: until the background zequpd has ended (status in $status)
{
    process_ended "$zequpd_pid" "$1" || return 1
    status=$ended_status
    zequpd_pid=
}

# The JSON events: last_event FIELD (of the result event, which the summary follows), and
# event_count JQ-CONDITION.
last_event() { jq -rs "map(select(.event == \"result\")) | last | .$1" "$work/zequpd.out"; }
event_count() { jq -s "[.[] | select($1)] | length" "$work/zequpd.out" 2>/dev/null || echo 0; }

tidy()
{
    if [ -n "$zequpd_pid" ]; then kill -9 "$zequpd_pid" 2>/dev/null; wait "$zequpd_pid" 2>/dev/null; zequpd_pid=; fi
    gadget_stop > /dev/null
    hidraw_present no 20 > /dev/null
}

#==============================================================================
# Update files, version 1.23: a small one of assorted section lengths (empty, one byte, whole and
# partial blocks), and a 2 MiB one whose transfer lasts long enough to be interrupted.

make_update()   # make_update NAME LENGTH x 7: NAME.upd and its section table (NAME.json)
{
    local name=$1 k sections=()
    shift
    for k in 1 2 3 4 5 6 7; do
        { seq "$k" 7 100000000 || true; } | head -c "${!k}" > "$work/$name-$k.bin"
        sections+=("$work/$name-$k.bin")
    done
    "$zequpd" build --version 123 -o "$work/$name.upd" "${sections[@]}" > /dev/null
    "$zequpd" inspect --json "$work/$name.upd" > "$work/$name.json"
}
make_update good 16000 0 24001 1 8192 1025 9000
make_update large 300000 300000 300000 300000 300000 300000 297152

# sections_intact FILE EXCEPT: every section of FILE except EXCEPT (0 for none) arrived whole in the
# device's last session: its CRC of what it received is the file's, at the file's length, with the
# padding right.
sections_intact()
{
    local k crc length
    for k in 1 2 3 4 5 6 7; do
        [ "$k" = "$2" ] && continue
        crc=$(jq ".sections[$((k - 1))].crc" "$work/$1.json")
        length=$(jq ".sections[$((k - 1))].length" "$work/$1.json")
        jq -e --argjson crc "$crc" --argjson length "$length" \
            ".sessions[-1].sections[$((k - 1))] | .ok and .crcOk and .paddingOk and .length == \$length and .crc == \$crc and .receivedCrc == \$crc" \
            "$work/report.json" > /dev/null || { echo "    section $k: $(jq -c ".sessions[-1].sections[$((k - 1))]" "$work/report.json")"; return 1; }
    done
}

#==============================================================================
# The scenarios.

# devices lists the device; a whole update through --device, byte-exact at the device.
scenario_update()
{
    scenario=update
    local up=0 path
    gadget_start && hidraw_present yes 30 || up=$?
    check "the device is plugged in" '[ $up = 0 ]'
    "$zequpd" devices --json > "$work/devices.json" 2> "$work/zequpd.err"
    path=$(jq -r '.devices[0].path' "$work/devices.json")
    check "devices lists one ZEQ-470, firmware 1.02, open for reading and writing ($path)" \
          'jq -e ".devices | length == 1 and .[0].version == \"1.02\" and .[0].readWrite" "$work/devices.json" > /dev/null && [ -c "$path" ]'
    flash --yes --json --device "$path" "$work/good.upd"
    echo "    $(tail -n 1 "$work/zequpd.out")"
    check "flash ends with status 0 (status $status)" '[ "$status" = 0 ]'
    check "the events begin with found (1.02, 1.23) and end with result complete" \
          '[ "$(head -n 1 "$work/zequpd.out" | jq -r "[.event, .deviceVersion, .fileVersion] | join(\" \")")" = "found 1.02 1.23" ] && [ "$(last_event status)" = complete ]'
    check "seven section events, all accepted" '[ "$(event_count ".event == \"section\" and .status == \"accepted\"")" = 7 ]'
    check "the device wrote its report" 'gadget_stop'
    check "the device accepted the update" 'jq -e ".accepted and (.sessions | length) == 1 and .sessions[0].updateVersion == 123" "$work/report.json" > /dev/null'
    check "the device received every section byte-exact" 'sections_intact good 0'
    check "zequpd counted the packets the device received" '[ "$(last_event packets)" = "$(jq ".packets | length" "$work/report.json")" ]'
    tidy
}

scenario_declined()
{
    scenario=declined-section
    gadget_start --decline 3 && hidraw_present yes 30
    flash --yes --json "$work/good.upd"
    check "a declined section still completes (status $status)" '[ "$status" = 0 ] && [ "$(last_event status)" = complete ]'
    check "section 3 is reported declined" '[ "$(event_count ".event == \"section\" and .section == 3 and .status == \"declined\"")" = 1 ]'
    check "the device wrote its report" 'gadget_stop'
    check "the device declined section 3 and received every other section byte-exact" \
          'jq -e ".sessions[0].sections[2].state == \"declined\" and .accepted" "$work/report.json" > /dev/null && sections_intact good 3'
    tidy
}

scenario_wrong_reply()
{
    scenario=wrong-reply
    gadget_start --fault block:3:2=wrong:0xFD && hidraw_present yes 30
    flash --yes --json "$work/good.upd"
    echo "    $(last_event reason)"
    check "a wrong reply code ends with status 1 (status $status)" '[ "$status" = 1 ] && [ "$(last_event status)" = failed ]'
    check "the reason names the block and the reply" \
          '[ "$(last_event reason)" = "the update failed: section 3, block 3 of 24: the device answered 0xFD where 0xF9 was expected" ]'
    check "the device wrote its report" 'gadget_stop'
    check "the device did not accept the update" 'jq -e ".accepted | not" "$work/report.json" > /dev/null'
    tidy
}

scenario_unplug()
{
    scenario=unplug-during-blocks
    gadget_start --fault block:3:1=unplug:never && hidraw_present yes 30
    flash --yes --json "$work/good.upd"
    echo "    $(last_event reason) (after $took s)"
    check "unplugged during the blocks: status 1 (status $status)" '[ "$status" = 1 ]'
    # The unplug reaches zequpd before the block's 2 s time-out unless emulation is very slow.
    check "the reason names the block" \
          '[[ "$(last_event reason)" == "the update failed: section 3, block 2 of 24: "* ]]'
    # The finish request then goes nowhere and times out (10 s); the rest is emulation's slowness.
    check "within the time-outs ($took s)" '[ "$took" -le 25 ]'
    tidy
}

scenario_wait()
{
    scenario=wait-for-device
    gadget_start --unplugged
    flash_bg --yes --json --wait 120 "$work/good.upd"
    sleep 3
    check "zequpd waits while no device is plugged in" 'kill -0 "$zequpd_pid" 2>/dev/null'
    gadget_command plug
    flash_wait 90
    check "the device plugged in during the wait is updated (status $status)" '[ "$status" = 0 ] && [ "$(last_event status)" = complete ]'
    check "the device wrote its report" 'gadget_stop'
    check "the device received every section byte-exact" 'sections_intact good 0'
    tidy
}

scenario_interrupt()
{
    scenario=sigint-mid-transfer
    gadget_start && hidraw_present yes 30
    flash_bg --yes --json "$work/large.upd"
    local i
    # The first progress event, looked for cheaply: the whole transfer takes under 2 s when the
    # machine is idle, and a jq pass over the growing output each time was seen to miss it.
    for i in $(seq 600); do
        grep -q '"event":"progress"' "$work/zequpd.out" 2>/dev/null && break
        kill -0 "$zequpd_pid" 2>/dev/null || break
        sleep 0.02
    done
    kill -INT "$zequpd_pid"
    local stopped=$(now_ms)
    flash_wait 30
    echo "    $(last_event reason) ($(( $(now_ms) - stopped )) ms after SIGINT)"
    check "SIGINT ends zequpd with status 130 (status $status)" '[ "$status" = 130 ] && [ "$(last_event status)" = interrupted ]'
    check "within 5 s" '[ $(( $(now_ms) - stopped )) -le 5000 ]'
    sleep 2
    check "the device saw exactly the packets zequpd sent before the stop, nothing after" \
          'gadget_snapshot "$work/after.json" && [ "$(jq ".packets | length" "$work/after.json")" = "$(last_event packets)" ]'
    check "the device did not finish" 'jq -e ".sessions[-1].finished | not" "$work/after.json" > /dev/null'
    # Left in the middle of a section, as the window's quit leaves it, where it takes every packet
    # as data: once it has started over (the device program anew, as after a power cycle), it
    # takes a whole update again.
    gadget_stop
    hidraw_present no 20
    gadget_start && hidraw_present yes 30
    flash --yes --json "$work/good.upd"
    check "the device that started over is updated again (status $status)" '[ "$status" = 0 ]'
    check "the device wrote its report" 'gadget_stop'
    check "it received every section byte-exact" 'jq -e ".accepted" "$work/report.json" > /dev/null && sections_intact good 0'
    tidy
}

# The update file replaced by a FIFO while section 1 is on its way (its first block's reply comes
# 1.5 s late, so the swap is done before section 2 is compared): zequpd takes the FIFO for a
# changed file and ends within seconds, having sent nothing of section 2 on, and lets go of the
# device; the same swap with SIGINT right after it ends zequpd with 130. Neither waits on the FIFO.
fifo_replaces_file()   # fifo_replaces_file [SIGNAL]: starts zequpd on fifo.upd, swaps in the FIFO once section 1 is accepted
{
    rm -f "$work/fifo.upd" # a FIFO left there would hold cp's open
    cp "$work/good.upd" "$work/fifo.upd"
    flash_bg --yes --json "$work/fifo.upd"
    local i
    for i in $(seq 1500); do
        grep -q '"event":"section"' "$work/zequpd.out" 2>/dev/null && break
        kill -0 "$zequpd_pid" 2>/dev/null || break
        sleep 0.02
    done
    rm -f "$work/fifo.upd" && mkfifo "$work/fifo.upd"
    swapped=$(now_ms)
    [ -n "${1:-}" ] && kill "-$1" "$zequpd_pid"
}

# ended_within SECONDS: zequpd has ended within SECONDS of the swap; else SIGINT must still end it.
ended_within()
{
    flash_wait "$1" && return 0
    echo "    zequpd still runs $1 s after the swap; SIGINT:"
    kill -INT "$zequpd_pid" 2>/dev/null
    if flash_wait 5; then
        echo "    SIGINT ended it (status $status)"
    else
        echo "    SIGINT did not end it either: killed"
        kill -9 "$zequpd_pid" 2>/dev/null
        wait "$zequpd_pid" 2>/dev/null
        zequpd_pid=
    fi
    return 1
}

device_let_go()   # the device is listed again as one this user may open (nobody holds it)
{
    "$zequpd" devices --json > "$work/devices.json" 2> /dev/null
    jq -e '.devices | length == 1 and .[0].access == "granted"' "$work/devices.json" > /dev/null
}

scenario_fifo()
{
    scenario=file-replaced-by-fifo
    gadget_start --fault block:1:0=late:1500 && hidraw_present yes 30
    local swapped
    fifo_replaces_file
    check "zequpd ends within 15 s of the swap" 'ended_within 15'
    echo "    $(last_event reason) (status $status, $(( $(now_ms) - swapped )) ms after the swap)"
    check "with status 1 and the changed-file error before section 2" \
          '[ "$status" = 1 ] && [ "$(last_event reason)" = "the update failed: section 2: the update file changed after it was checked" ]'
    check "it let go of the device" 'device_let_go'
    check "the device wrote its report" 'gadget_stop'
    check "the device received section 1 whole, no request after it, and did not accept the update" \
          'jq -e ".sessions[-1] | .sections[0].state == \"complete\" and ([.sections[1:][].state] | all(. == \"notRequested\")) and (.accepted | not)" "$work/report.json" > /dev/null'
    hidraw_present no 20

    gadget_start --fault block:1:0=late:1500 && hidraw_present yes 30
    fifo_replaces_file INT
    check "SIGINT with the FIFO in place ends zequpd within 5 s" 'ended_within 5'
    check "with status 130, interrupted (status $status)" '[ "$status" = 130 ] && [ "$(last_event status)" = interrupted ]'
    check "it let go of the device" 'device_let_go'
    rm -f "$work/fifo.upd"
    tidy
}

# Two zequpd at once on one device, started 0.3 s apart: one takes the device and updates it, the
# other finds it in use and exits 6 having sent nothing; the device sees one clean update.
scenario_two_at_once()
{
    scenario=two-at-once
    gadget_start && hidraw_present yes 30
    flash_bg --yes --json "$work/large.upd"
    sleep 0.3
    local second=0
    "$zequpd" flash --verify 0 --yes --json "$work/large.upd" > "$work/second.out" 2> "$work/second.err" < /dev/null || second=$?
    flash_wait 120
    echo "    statuses $status and $second; $(grep '"event":"result"' "$work/second.out")"
    check "one completes, the other exits 6 (statuses $status, $second)" \
          '[ "$(printf "%s\n" "$status" "$second" | sort | tr "\n" " ")" = "0 6 " ]'
    check "the one that exits 6 says the device is in use and sent nothing" \
          'grep -h "\"event\":\"result\"" "$work/zequpd.out" "$work/second.out" | grep "\"status\":\"in-use\"" | jq -e ".packets == 0" > /dev/null'
    check "the device wrote its report" 'gadget_stop'
    check "the device saw one clean update and no stray packet" \
          'jq -e ".accepted and (.sessions | length) == 1 and (.problems | length) == 0 and (.sessions[0].problems | length) == 0" "$work/report.json" > /dev/null && sections_intact large 0'
    tidy
}

# Standard output that cannot be written: on /dev/full, devices lists the device and flash updates
# it, and both exit 7 saying why; closed, flash updates it all the same (nothing the program opens
# takes the closed descriptor's number, so none of its output goes elsewhere) and exits 7.
scenario_unwritable_output()
{
    scenario=unwritable-output
    gadget_start && hidraw_present yes 30
    status=0
    "$zequpd" devices > /dev/full 2> "$work/zequpd.err" || status=$?
    check "devices with its output on /dev/full exits 7 and says why (status $status)" \
          '[ "$status" = 7 ] && grep -qx "zequpd: cannot write standard output: No space left on device" "$work/zequpd.err"'
    status=0
    "$zequpd" flash --verify 0 --yes --json "$work/good.upd" > /dev/full 2> "$work/zequpd.err" < /dev/null || status=$?
    check "flash with its output on /dev/full exits 7 and says why (status $status)" \
          '[ "$status" = 7 ] && grep -qx "zequpd: cannot write standard output: No space left on device" "$work/zequpd.err"'
    check "the device wrote its report" 'gadget_stop'
    check "the device accepted the update, every section byte-exact" 'jq -e ".accepted" "$work/report.json" > /dev/null && sections_intact good 0'
    hidraw_present no 20
    gadget_start && hidraw_present yes 30
    status=0
    "$zequpd" flash --verify 0 --yes --json "$work/good.upd" >&- 2> "$work/zequpd.err" < /dev/null || status=$?
    check "flash with its output closed exits 7 and says why (status $status)" \
          '[ "$status" = 7 ] && grep -qx "zequpd: cannot write standard output: Bad file descriptor" "$work/zequpd.err"'
    check "the device wrote its report" 'gadget_stop'
    check "the device accepted the update and saw no stray packet" \
          'jq -e ".accepted and (.problems | length) == 0 and (.sessions[-1].problems | length) == 0" "$work/report.json" > /dev/null && sections_intact good 0'
    tidy
}

#==============================================================================

modprobe -q libcomposite 2>/dev/null

timed scenario_update
timed scenario_declined
timed scenario_wrong_reply
timed scenario_unplug
timed scenario_wait
timed scenario_interrupt
timed scenario_fifo
timed scenario_two_at_once
timed scenario_unwritable_output

rm -rf "$work"
batch_end
