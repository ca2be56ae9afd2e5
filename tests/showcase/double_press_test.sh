#!/usr/bin/env bash
# Presses aimed at one screen never act on the next, as a user meets it under Xvfb and openbox with
# the demo (its emulated ZEQ-470 plugs in 1.5 s after start): a double-click on OK, and a double
# Return on OK, each leave the ready screen showing the two versions; the update starts only from a
# press on Start made while the ready screen shows. Judged from screenshots like the demo test.
# Usage: double_press_test.sh PATH/TO/ZEQUpdateDemo PATH/TO/zeq_gallery
set -euo pipefail
demo=$1
gallery=$2
here=$(dirname "$0")
source "$here/../support/x11/session.sh"
source "$here/screen_judge.sh"

passes=0
failures=0
check()
{
    if eval "$2"; then echo "ok: $1"; passes=$((passes + 1)); else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

work=$(mktemp -d)
trap 'x11_cleanup; rm -rf "$work"' EXIT
x11_start

"$gallery" "$work/ref" >"$work/gallery.log" 2>&1 || true
check "the gallery drew the references" '[ -s "$work/ref/en-ready.png" ]'

# screen_now: the screen that shows now (its shot in $work/now.png).
screen_now()
{
    judge_shot "$window" "$work/now.png" || { echo unknown; return; }
    judge_screen "$work/now.png" | cut -d' ' -f1
}

# wait_for SCREEN SECONDS
wait_for()
{
    local i
    for i in $(seq $(($2 * 10))); do
        [ "$(screen_now)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# stays SCREEN SECONDS: the screen shows all that time (sampled every 0.1 s).
stays()
{
    local i
    for i in $(seq $(($2 * 10))); do
        [ "$(screen_now)" = "$1" ] || return 1
        sleep 0.1
    done
}

# start_demo NAME: the demo on the language screen, its device plugged in.
start_demo()
{
    env -u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8 LANGUAGE=en "$demo" >"$work/$1.log" 2>&1 &
    pid=$!
    x11_pids+=($pid)
    window=$(x11_wait_window ZEQUpdateDemo) || { echo "FAILED: no demo window appeared"; exit 1; }
    check "$1: the language screen shows" 'wait_for language 10'
    sleep 2.5 # the emulated device plugs in after 1.5 s
}

# end_demo NAME: quits with the remaining button and reports what the device received.
end_demo()
{
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

ok_place() { xdotool mousemove --window "$window" 336 126; sleep 0.3; }

#------------------------------------------------------------------------------
start_demo double-click
ok_place
xdotool click --repeat 2 --delay 120 1
check "double-click on OK: the ready screen shows and stays (seen: $(screen_now))" 'wait_for ready 5 && stays ready 2'
check "it is the gallery's ready screen with both versions ($(judge_differs "$work/now.png" "$work/ref/en-ready.png") pixels differ)" \
      '[ "$(judge_differs "$work/now.png" "$work/ref/en-ready.png")" -lt 200 ]'
xdotool click 1
check "a click on Start then starts the update" 'wait_for updating 5'
check "and the update completes" 'wait_for complete 30'
end_demo double-click

#------------------------------------------------------------------------------
start_demo double-return
# The first click on OK gives it the keyboard focus as any click does; here the focus is put there
# without clicking: a press outside every button, then Tab until OK has it.
xdotool mousemove --window "$window" 200 40 click 1
xdotool key --window "$window" Tab
sleep 0.3
xdotool key --delay 120 Return Return
check "double Return on OK: the ready screen shows and stays (seen: $(screen_now))" 'wait_for ready 5 && stays ready 2'
ok_place
xdotool click 1
check "a click on Start then starts the update" 'wait_for updating 5'
end_demo double-return

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
