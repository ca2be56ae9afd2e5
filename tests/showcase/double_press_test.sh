#!/usr/bin/env bash
# Presses aimed at one screen never act on the next, as a user meets it under Xvfb and openbox with
# the demo (its emulated ZEQ-470 plugs in 1.5 s after start): a double-click on OK, and a double
# Return on OK, each leave the ready screen showing the two versions; the update starts only from a
# press on Start made while the ready screen shows. Judged from screenshots like the demo test.
# Usage: double_press_test.sh PATH/TO/ZEQUpdateDemo PATH/TO/zeq_gallery
set -euo pipefail
demo=$1
gallery=$2
source "$(dirname "$0")/demo_session.sh"

# start_demo NAME: the demo on the language screen, its device plugged in.
start_demo()
{
    demo_start "$1"
    check "$1: the language screen shows" 'wait_for language 10'
    sleep 2.5 # the emulated device plugs in after 1.5 s
}

# end_demo NAME: ends the demo (its update is over or not wanted).
end_demo() { stop_process "$pid"; }

ok_place() { xdotool mousemove --window "$window" 336 126; sleep 0.3; }

#------------------------------------------------------------------------------
start_demo double-click
ok_place
xdotool click --repeat 2 --delay 120 1
check "double-click on OK: the ready screen shows and stays (seen: $(screen_now))" 'wait_for ready 5 && stays ready 2'
check "it is the gallery's ready screen with both versions ($(judge_differs "$work/now.png" "$work/ref/en-ready.png") pixels differ)" \
      'judge_near "$work/now.png" "$work/ref/en-ready.png"'
xdotool click 1
check "a click on Start then starts the update" 'wait_for updating 5'
check "and the update completes" 'wait_for complete 30'
end_demo double-click

#------------------------------------------------------------------------------
start_demo double-return
# OK, the default button, has the keyboard focus as the screen appears; a press outside every
# button (which activates the window) leaves it there.
xdotool mousemove --window "$window" 200 40 click 1
sleep 0.3
xdotool key --delay 120 Return Return
check "double Return on OK: the ready screen shows and stays (seen: $(screen_now))" 'wait_for ready 5 && stays ready 2'
ok_place
xdotool click 1
check "a click on Start then starts the update" 'wait_for updating 5'
end_demo double-return

check_summary
