#!/usr/bin/env bash
# scenarios.sh BATCH PROGRAM GADGET ZEQUPD PREPARED RESULTS
#
# Inside the test VM (root): the shipped updater under Xvfb and openbox against the emulated
# ZEQ-470 on a USB gadget, driven with xdotool as a user would and judged from screenshots (icon,
# progress bar, buttons' places; compared with the gallery's English screens) and from the device
# model's JSON report. BATCH is "flow" (the whole update, no device, a second start, quitting) or
# "faults" (missing and corrupt update file, a declined section, a wrong reply code, an unplug
# during the transfer). PREPARED is prepare.sh's folder; on a failure the screenshot and the logs
# are copied to RESULTS. Prints "ok:" / "FAILED:" lines and "N passed, M failed".
set -uo pipefail
batch=$1
program=$2
gadget=$3
zequpd=$4
prepared=$5
results=$6
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../showcase/screen_judge.sh"

work=$(mktemp -d /tmp/zeq-e2e.XXXXXX)
passes=0
failures=0
scenario=none
began=$(date +%s)

# check TEXT CONDITION: one ok/FAILED line; a failure keeps the last screenshot and the logs.
check()
{
    if eval "$2"; then
        echo "ok: $scenario: $1"
        passes=$((passes + 1))
    else
        echo "FAILED: $scenario: $1"
        failures=$((failures + 1))
        local keep="$results/$batch-$scenario-$failures"
        mkdir -p "$keep"
        cp "$work/now.png" "$keep/screen.png" 2>/dev/null
        cp "$work"/*.log "$work"/*.json "$keep/" 2>/dev/null
        cp "$work/app"/*.log "$keep/" 2>/dev/null
    fi
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

#==============================================================================
# The emulated device: zeq_gadget_device driven through a command FIFO, its lines in gadget.log.

gadget_pid=
gadget_start()   # gadget_start [--unplugged] [fault options...]
{
    rm -f "$work/commands" "$work/report.json"
    mkfifo "$work/commands"
    "$gadget" --release 0x0102 --report "$work/report.json" --commands "$work/commands" "$@" \
        > "$work/gadget.log" 2> "$work/gadget-errors.log" &
    gadget_pid=$!
    gadget_wait_line ready 1 30
}

# gadget_wait_line LINE COUNT SECONDS: until the device has printed LINE at least COUNT times.
gadget_wait_line()
{
    local deadline=$(( $(date +%s) + $3 ))
    until [ "$(grep -cx "$1" "$work/gadget.log" 2>/dev/null)" -ge "$2" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

gadget_command() { echo "$1" > "$work/commands"; }

# hidraw_present yes|no SECONDS: until the kernel lists (or no longer lists) the device's hidraw node.
hidraw_present()
{
    local deadline=$(( $(date +%s) + $2 )) found
    while :; do
        found=no
        grep -qs "HID_ID=0003:0000F055:00000470" /sys/class/hidraw/hidraw*/device/uevent && found=yes
        [ "$found" = "$1" ] && return 0
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# gadget_stop: quits the device, which writes its report (report.json).
gadget_stop()
{
    [ -n "$gadget_pid" ] || return 0
    gadget_command quit
    local i
    for i in $(seq 100); do kill -0 "$gadget_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$gadget_pid" 2>/dev/null
    wait "$gadget_pid" 2>/dev/null
    gadget_pid=
    [ -s "$work/report.json" ]
}

#==============================================================================
# The updater: a copy of the unchanged program in its own folder, with or without an update file.

app_pid=
window=
app_start()   # app_start good|big|corrupt|none
{
    rm -rf "$work/app"
    mkdir -p "$work/app"
    cp "$program" "$work/app/ZEQUpdateProgram"
    [ "$1" = none ] || cp "$prepared/$1.upd" "$work/app/ZEQ470UP.upd"
    (cd / && exec "$work/app/ZEQUpdateProgram" > "$work/app/first.log" 2>&1) &
    app_pid=$!
    window=
    local deadline=$(( $(date +%s) + 40 ))
    while [ -z "$window" ]; do
        window=$(xdotool search --onlyvisible --classname '^ZEQUpdateProgram$' 2>/dev/null | head -1)
        [ -n "$window" ] && break
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# app_ended SECONDS: until the program has ended (status in $app_status).
app_status=
app_ended()
{
    local deadline=$(( $(now_ms) + $1 * 1000 ))
    while kill -0 "$app_pid" 2>/dev/null; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
    app_status=0
    wait "$app_pid" || app_status=$?
    app_pid=
}

# Ends whatever a scenario left running, so the next one starts clean.
tidy()
{
    if [ -n "$app_pid" ]; then kill -9 "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=; fi
    gadget_stop > /dev/null
    hidraw_present no 20 > /dev/null
}

# A click as a user makes it: the pointer comes to the button, rests, then presses. The window is
# looked up again each time (the toolkit recreates it when it switches to the native title bar),
# and under emulation a press that follows the move at once was seen to get lost.
click_at()
{
    local current
    current=$(xdotool search --onlyvisible --classname '^ZEQUpdateProgram$' 2>/dev/null | head -1)
    [ -n "$current" ] && window=$current
    xdotool mousemove --window "$window" "$1" "$2" sleep 0.3 click 1
}
click_right() { click_at 336 126; }
click_left()  { click_at 226 126; }

#==============================================================================
# Screens. look: takes a shot ($work/now.png) and sets $screen to what its parts show, as
# judge_screen tells it (language, ready, updating, complete, icon-screen, unknown), and
# $last_fill to the progress bar's filled share.

screen=none
last_fill=0
look()
{
    screen=none
    last_fill=0
    judge_shot "$window" "$work/now.png" || return 0
    look_at_shot
}

# look_at_shot: the same for the shot already in $work/now.png, by its parts only.
look_at_shot()
{
    local judged kind fill
    judged=$(judge_screen "$work/now.png")   # (no process substitution: the VM has no /dev/fd)
    kind=${judged%% *}
    fill=${judged##* }
    screen=${kind:-none}
    last_fill=$fill
}

# kind_of NAME: what judge_screen calls screen NAME (the three icon screens are one kind to it).
kind_of()
{
    case "$1" in
        not-connected|error|update-file-error) echo icon-screen ;;
        *) echo "$1" ;;
    esac
}

# matches_ref NAME: the last shot is the gallery's English NAME screen (a few pixels may differ).
matches_ref()
{
    local differ
    differ=$(judge_differs "$work/now.png" "$prepared/ref/en-$1.png")
    [ -n "$differ" ] && [ "$differ" -lt 200 ]
}

# wait_screen NAME SECONDS: until NAME shows: the shot equals the gallery's picture (a quick
# comparison, so the polling stays fast under emulation) and its parts (icon, bar, buttons) are
# those of NAME. The updating screen, whose bar moves, is judged by its parts alone.
wait_screen()
{
    local deadline=$(( $(date +%s) + $2 ))
    while :; do
        if [ "$1" = updating ]; then
            look
            [ "$screen" = updating ] && return 0
        elif judge_shot "$window" "$work/now.png" && matches_ref "$1"; then
            look_at_shot
            [ "$screen" = "$(kind_of "$1")" ] && return 0
        fi
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# stays_screen NAME SECONDS: NAME is shown in every shot for SECONDS.
stays_screen()
{
    local deadline=$(( $(date +%s) + $2 ))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        judge_shot "$window" "$work/now.png" && matches_ref "$1" || return 1
        sleep 0.2
    done
}

# start_and_watch SECONDS: clicks Start and takes shots until the complete or error screen shows
# (in $work/now.png; $screen names it); then judges the shots taken on the way: $updating_shots
# showed the updating screen (bar, no buttons), $fills are their bars' filled shares.
start_and_watch()
{
    local deadline=$(( $(date +%s) + $1 )) n=0 i end
    rm -f "$work"/shot-*.png
    click_right
    screen=none
    while [ "$(date +%s)" -lt "$deadline" ]; do
        judge_shot "$window" "$work/shot-$n.png" || continue
        cp "$work/shot-$n.png" "$work/now.png"
        matches_ref complete || matches_ref error && break
        n=$((n + 1))
    done
    updating_shots=0
    fills=
    for ((i = 0; i < n; i++)); do
        cp "$work/shot-$i.png" "$work/now.png"
        look_at_shot
        [ "$screen" = updating ] || continue
        updating_shots=$((updating_shots + 1))
        fills="$fills $last_fill"
    done
    cp "$work/shot-$n.png" "$work/now.png" 2>/dev/null
    screen=none
    for end in complete error; do
        if matches_ref "$end"; then
            look_at_shot
            [ "$screen" = "$(kind_of "$end")" ] && screen=$end || screen="$screen (looks like $end)"
            break
        fi
    done
    echo "    $n shots before the end, $updating_shots of the updating screen; bar fills:$fills"
}

# The device's JSON report: section K (1..7) of the first session.
section() { jq -c ".sessions[0].sections[$(($1 - 1))]" "$work/report.json"; }

# sections_intact FILE EXCEPT: every section of FILE (good, big) except EXCEPT (0 for none) arrived
# whole: the device's CRC of what it received equals the file's CRC, at the file's length, with
# the padding right.
sections_intact()
{
    local k crc length
    for k in 1 2 3 4 5 6 7; do
        [ "$k" = "$2" ] && continue
        crc=$(jq ".sections[$((k - 1))].crc" "$prepared/$1.json")
        length=$(jq ".sections[$((k - 1))].length" "$prepared/$1.json")
        jq -e --argjson crc "$crc" --argjson length "$length" \
            ".sessions[0].sections[$((k - 1))] | .ok and .crcOk and .paddingOk and .length == \$length and .crc == \$crc and .receivedCrc == \$crc" \
            "$work/report.json" > /dev/null || { echo "section $k: $(section "$k")"; return 1; }
    done
}

#==============================================================================
# The batches.

# The whole update with the device plugged in before the start; OK on the complete screen quits.
scenario_update()
{
    scenario=update
    local up=0
    gadget_start && hidraw_present yes 30 || up=$?
    check "the device is plugged in before the start" '[ $up = 0 ]'
    app_start big
    check "the window opens" '[ -n "$window" ]'
    check "the language screen shows first" 'wait_screen language 30 && matches_ref language'
    click_right
    check "OK shows the ready screen, device 1.02 and file 1.23" 'wait_screen ready 15 && matches_ref ready'
    start_and_watch 90
    # Under emulation a screenshot takes longer than the whole transfer, so the updating screen is
    # reported when caught but not required.
    check "the complete screen ends the update (last: $screen)" '[ "$screen" = complete ]'
    click_right
    check "OK on the complete screen ends the program promptly" 'app_ended 5 && [ "$app_status" = 0 ]'
    check "the device wrote its report" 'gadget_stop'
    check "the device accepted the update" 'jq -e ".accepted and (.sessions | length) == 1 and .sessions[0].updateVersion == 123" "$work/report.json" > /dev/null'
    check "the device received every section byte-exact" 'sections_intact big 0'
    tidy
}

# No device: not connected, plug in -> ready, unplug -> not connected; Close quits.
scenario_no_device()
{
    scenario=no-device
    local up=0
    gadget_start --unplugged || up=$?
    check "the device starts unplugged" '[ $up = 0 ]'
    app_start good
    check "the language screen shows first" 'wait_screen language 30'
    click_right
    check "OK shows the not-connected screen" 'wait_screen not-connected 15'
    gadget_command plug
    check "plugging the device in shows the ready screen" 'wait_screen ready 30 && matches_ref ready'
    gadget_command unplug
    check "unplugging it shows the not-connected screen again" 'wait_screen not-connected 30'
    click_right
    check "Close on the not-connected screen ends the program promptly" 'app_ended 5 && [ "$app_status" = 0 ]'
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
    xdotool windowactivate --sync "$other" 2>/dev/null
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

# to_updating FAULT...: device with these faults plugged in, program started, OK, Start.
to_updating()
{
    local up=0
    gadget_start "$@" && hidraw_present yes 30 || up=$?
    check "the device is plugged in" '[ $up = 0 ]'
    app_start good
    check "the language screen shows" 'wait_screen language 30'
    click_right
    check "OK shows the ready screen" 'wait_screen ready 15'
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
    check "the error screen shows within 20 s of the unplug" 'wait_screen error 25 && [ $(( $(date +%s) - gone )) -le 20 ]'
    echo "    error screen $(( $(date +%s) - gone )) s after the unplug"
    click_right
    check "OK on the error screen ends the program promptly" 'app_ended 5 && [ "$app_status" = 0 ]'
    tidy
}

#==============================================================================

"$here/../vm/start-x.sh" :5 || { echo "FAILED: the X server or the window manager did not start"; exit 1; }
export DISPLAY=:5
unset LC_ALL LC_MESSAGES
export LANG=en_US.UTF-8 LANGUAGE=en
modprobe -q libcomposite 2>/dev/null

timed()
{
    local start=$(date +%s)
    "$@"
    echo "    ($scenario: $(( $(date +%s) - start )) s)"
}

case "$batch" in
    flow)
        timed scenario_update
        timed scenario_no_device
        timed scenario_second_start
        timed scenario_quit_language
        timed scenario_quit_ready
        ;;
    faults)
        timed scenario_bad_file none
        timed scenario_bad_file corrupt
        timed scenario_declined
        timed scenario_wrong_code
        timed scenario_unplug
        ;;
    *)
        echo "unknown batch $batch"; exit 2 ;;
esac

echo "$batch: $(( $(date +%s) - began )) s in the VM"
echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
