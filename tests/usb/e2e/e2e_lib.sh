#!/usr/bin/env bash
# e2e_lib.sh: what the end-to-end batches share (source it; bash). Inside the test VM: the emulated
# ZEQ-470 on a USB gadget driven through a command FIFO, the updater started from a copy in its own
# folder, screens judged from screenshots and the device model's JSON report, and ok/FAILED lines.
#
# The sourcing script sets batch, program, gadget, zequpd, prepared (prepare.sh's folder) and
# results (where a failure's screenshot and logs go) first, then calls e2e_begin, runs its
# scenarios with `timed`, and ends with batch_end (batch_lib.sh: prints "N passed, M failed",
# returns non-zero on a failure). app_as, when set (an array), is the command prefix the updater
# is started with (e.g. to run it as another user, or Wine for the Windows build); app_file is the
# program's name in its folder and app_class its windows' X class name (both ZEQUpdateProgram
# unless set). The limits below may be set after sourcing.
e2e_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$e2e_here/../../showcase/screen_judge.sh"

work=$(mktemp -d /tmp/zeq-e2e.XXXXXX)
app_as=()
app_file=ZEQUpdateProgram
app_class=ZEQUpdateProgram
# The batch's limits in seconds (each only catches a hang: the emulated machine is slow, and
# slower still when the host is busy): app_start's wait for the window; the first screen after it;
# a screen after a press; the whole transfer; the program's end after its last press.
app_window_seconds=40
first_screen_seconds=30
next_screen_seconds=30
transfer_seconds=120
quit_seconds=5

source "$e2e_here/batch_lib.sh"

# A failed check keeps the last screenshot and the logs.
check_failed()
{
    local keep="$results/$batch-$scenario-$failures"
    mkdir -p "$keep"
    cp "$work/now.png" "$keep/screen.png" 2>/dev/null
    cp "$work"/*.log "$work"/*.json "$keep/" 2>/dev/null
    cp "$work/app"/*.log "$keep/" 2>/dev/null
}

#==============================================================================
# The updater: a copy of the unchanged program in its own folder, with or without an update file.

app_pid=
window=
app_window() { xdotool search --onlyvisible --classname "^$app_class\$" 2>/dev/null | head -1; }

# follow_window: $window is the program's window as it is now. The toolkit can replace its window
# (when it switches to the native title bar; under Wine also while the program starts), so clicks
# look it up again, and so does a shot that failed.
follow_window()
{
    local current
    current=$(app_window)
    [ -n "$current" ] && window=$current
}

# shoot: the window's content into $work/now.png; on a failure the window is looked up again.
shoot() { judge_shot "$window" "$work/now.png" || { follow_window; return 1; }; }

# app_start good|big|corrupt|none: a copy of the program in its own folder, with that prepared
# update file beside it as ZEQ470UP.upd (none: without one), started (app_launch).
app_start()
{
    rm -rf "$work/app"
    mkdir -p "$work/app"
    cp "$program" "$work/app/$app_file"
    [ "$1" = none ] || cp "$prepared/$1.upd" "$work/app/ZEQ470UP.upd"
    app_launch "$work/app/$app_file"
}

# app_launch PATH: starts the program at PATH where it lies (it takes the update file beside it),
# its output in $work/app; until its window shows (non-zero if it does not within the limit).
app_launch()
{
    mkdir -p "$work/app"
    # Standard error apart, for the lines the program prints there.
    (cd / && exec "${app_as[@]}" "$1" > "$work/app/first.log" 2> "$work/app/first-stderr.log") &
    app_pid=$!
    window=
    local deadline=$(( $(date +%s) + app_window_seconds ))
    while [ -z "$window" ]; do
        window=$(app_window)
        [ -n "$window" ] && break
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

# app_ended SECONDS: until the program has ended (status in $app_status).
app_status=
app_ended()
{
    process_ended "$app_pid" "$1" || return 1
    app_status=$ended_status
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
    follow_window
    # The rest is also the time a user takes to read a new screen: the buttons take a press within
    # the double-click interval (0.4 s) of a screen change as the rest of the last gesture.
    xdotool mousemove --window "$window" "$1" "$2" sleep 0.5 click 1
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
    shoot || return 0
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

# kind_of NAME: what judge_screen calls screen NAME (the icon screens are one kind to it).
kind_of()
{
    case "$1" in
        not-connected|no-access|in-use|error|update-file-error) echo icon-screen ;;
        *) echo "$1" ;;
    esac
}

# matches_ref NAME: the last shot is the gallery's English NAME screen (a few pixels may differ).
matches_ref() { judge_near "$work/now.png" "$prepared/ref/en-$1.png"; }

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
        elif shoot && matches_ref "$1"; then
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
        shoot && matches_ref "$1" || return 1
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

# section_table FILE: the section table of FILE: a prepared file's name (good, big), or the path of
# a table zequpd inspect --json wrote.
section_table()
{
    case $1 in
        */*) echo "$1" ;;
        *)   echo "$prepared/$1.json" ;;
    esac
}

# section_intact FILE K: section K of FILE (section_table) arrived whole: the device's CRC of what
# it received equals the file's CRC, at the file's length, with the padding right.
section_intact()
{
    local crc length table
    table=$(section_table "$1")
    crc=$(jq ".sections[$(($2 - 1))].crc" "$table")
    length=$(jq ".sections[$(($2 - 1))].length" "$table")
    jq -e --argjson crc "$crc" --argjson length "$length" \
        ".sessions[0].sections[$(($2 - 1))] | .ok and .crcOk and .paddingOk and .length == \$length and .crc == \$crc and .receivedCrc == \$crc" \
        "$work/report.json" > /dev/null || { echo "section $2: $(section "$2")"; return 1; }
}

# sections_intact FILE EXCEPT: every section of FILE except EXCEPT (0 for none) arrived whole.
sections_intact()
{
    local k
    for k in 1 2 3 4 5 6 7; do
        [ "$k" = "$2" ] && continue
        section_intact "$1" "$k" || return 1
    done
}

#==============================================================================
# Steps the batches' scenarios share, within the batch's limits.

# to_ready FILE: the program started with FILE, the language screen, OK, and the ready screen with
# device 1.02 and file 1.23 (the device plugged in beforehand).
to_ready()
{
    app_start "$1"
    ready_from_start
}

# ready_from_start: the program just started (app_start, app_launch): its window, the language
# screen, OK, and the ready screen with device 1.02 and file 1.23.
ready_from_start()
{
    check "the window opens" '[ -n "$window" ]'
    check "the language screen shows first" 'wait_screen language $first_screen_seconds && matches_ref language'
    click_right
    check "OK shows the ready screen, device 1.02 and file 1.23" 'wait_screen ready $next_screen_seconds && matches_ref ready'
}

# to_ready_by_plugging FILE: the device unplugged, the program started with FILE, OK shows the
# not-connected screen, and plugging the device in the ready screen.
to_ready_by_plugging()
{
    local up=0
    gadget_start --unplugged || up=$?
    check "the device starts unplugged" '[ $up = 0 ]'
    app_start "$1"
    check "the language screen shows first" 'wait_screen language $first_screen_seconds'
    click_right
    check "OK shows the not-connected screen" 'wait_screen not-connected $next_screen_seconds && matches_ref not-connected'
    gadget_command plug
    check "plugging the device in shows the ready screen" 'wait_screen ready $next_screen_seconds && matches_ref ready'
}

# unplugged_and_closed: on the ready screen, unplugging the device shows the not-connected screen
# again, and Close ends the program.
unplugged_and_closed()
{
    gadget_command unplug
    check "unplugging it shows the not-connected screen again" 'wait_screen not-connected $next_screen_seconds'
    click_right
    check "Close on the not-connected screen ends the program promptly" 'app_ended $quit_seconds && [ "$app_status" = 0 ]'
}

# update_completes: Start on the ready screen ends on the complete screen, OK then ends the program,
# and the device writes its report. (Under emulation a screenshot can take longer than the whole
# transfer, so the updating screen is reported when caught but not required.)
update_completes()
{
    start_and_watch $transfer_seconds
    check "the complete screen ends the update (last: $screen)" '[ "$screen" = complete ]'
    click_right
    check "OK on the complete screen ends the program promptly" 'app_ended $quit_seconds && [ "$app_status" = 0 ]'
    check "the device wrote its report" 'gadget_stop'
}

# whole_update FILE: plugged in before the start, the device is updated with FILE from the
# language screen to the end, and accepts every section byte-exact.
whole_update()
{
    local file=$1 up=0
    gadget_start && hidraw_present yes 30 || up=$?
    check "the device is plugged in before the start" '[ $up = 0 ]'
    to_ready "$file"
    update_completes
    check "the device accepted the update" 'jq -e ".accepted and (.sessions | length) == 1 and .sessions[0].updateVersion == 123" "$work/report.json" > /dev/null'
    check "the device received every section byte-exact" 'sections_intact "$file" 0'
}

#==============================================================================
# The batch around the scenarios.

# e2e_begin: the X server and window manager, the English locale, the gadget modules.
e2e_begin()
{
    "$e2e_here/../vm/start-x.sh" :5 || { echo "FAILED: the X server or the window manager did not start"; exit 1; }
    export DISPLAY=:5
    english_locale
    modprobe -q libcomposite 2>/dev/null
}
