#!/usr/bin/env bash
# Orca, Debian's screen reader, on the demo in a desktop session with its accessibility on
# (atspi_session.sh): it speaks the window's title, the language screen's heading and its focused
# button, and after Return the ready screen with both versions. Speech goes through
# speech-dispatcher (no synthesizer is installed: its dummy output); what Orca speaks is read from
# its debug log ("SPEECH OUTPUT" lines), written out as Orca goes (orca_logged.py). Then the demo
# starts again with Orca already running, as when a screen reader user opens the updater.
# Usage: orca_test.sh PATH/TO/ZEQUpdateDemo
set -euo pipefail
source "$(dirname "$0")/atspi_session.sh"
demo=$1

spoken() { local n; n=$(grep -c "SPEECH OUTPUT: '$1" "$work/orca.log" 2>/dev/null) || true; echo "${n:-0}"; }
# Until Orca has spoken text (a line beginning so), at most SECONDS.
heard() # TEXT SECONDS
{
    local i
    for i in $(seq $(($2 * 10))); do
        [ "$(spoken "$1")" -gt 0 ] && return 0
        sleep 0.1
    done
    return 1
}
# What Orca spoke: its SPEECH OUTPUT lines, with the lines of a text that continues.
# wait_until SECONDS COMMAND...: until COMMAND succeeds, at most SECONDS.
wait_until()
{
    local seconds=$1 i
    shift
    for i in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
said() { awk '/SPEECH OUTPUT/ { on = 1; print; next } /^ {18}/ && on { print; next } { on = 0 }' "$work/orca.log"; }

if atspi_enabled; then
    "$demo" >"$work/demo.log" 2>&1 &
    demo_pid=$!
    x11_pids+=($demo_pid)
    window=$(x11_wait_window ZEQUpdateDemo 15) || true
    check "the demo's window shows" '[ -n "$window" ]'

    "$atspi_python" "$(dirname "$0")/orca_logged.py" --replace --user-prefs "$work/orca-prefs" \
        --debug-file "$work/orca.log" >"$work/orca.out" 2>&1 &
    x11_pids+=($!)
    check "Orca starts and speaks" 'heard "Screen reader on" 30'
    check "Orca speaks the window's title" 'heard "Updater Program frame" 15'
    check "Orca speaks the language screen's heading" 'heard "Language Selections panel" 15 || heard "Language Selections" 1'
    check "Orca speaks the focused button" 'heard "OK push button" 15'

    # The emulated device is in 1.5 s after start; Return long after the screen appeared.
    sleep 2
    xdotool windowactivate --sync "$window" key Return
    check "after Return Orca speaks the ready screen with both versions" \
          'heard "notification Updates the version of your ZEQ-470 firmware" 15 && grep -A3 "SPEECH OUTPUT: .notification Updates" "$work/orca.log" | grep -q "Current Version: Ver. 1.02" && grep -A3 "SPEECH OUTPUT: .notification Updates" "$work/orca.log" | grep -q "Update Version: Ver. 1.23"'
    check "and the button that now has the focus, Start" 'heard "Start" 5'

    # Orca first, the updater after it.
    stop_process "$demo_pid"
    frames=$(spoken "Updater Program frame")
    buttons=$(spoken "OK push button")
    "$demo" >"$work/demo-again.log" 2>&1 &
    x11_pids+=($!)
    x11_wait_window ZEQUpdateDemo 15 >/dev/null || true
    again() { [ "$(spoken "$1")" -gt "$2" ]; }
    check "started while Orca runs, the window's title is spoken" 'wait_until 15 again "Updater Program frame" "$frames"'
    check "and so is its focused button" 'wait_until 15 again "OK push button" "$buttons"'
    echo "What Orca spoke:"
    said | sed 's/^/    /'
fi
check_summary
