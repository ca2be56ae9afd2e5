#!/usr/bin/env bash
# A whole update by keyboard alone, as a user without a mouse does it, under Xvfb and openbox with
# the demo: key events only (xdotool key to the focused window; no pointer move, no click). Down
# picks the next language (French) on the language screen and Up English again, Return presses OK, Return presses
# Start and then OK on the complete screen, each once the press guard's interval has passed. The
# screens are the gallery's, with the focus ring on the default button from the first
# key on (and none before it); Tab and Shift+Tab move it between the ready screen's buttons. In a
# second run Escape on the language screen quits.
# Usage: keyboard_test.sh PATH/TO/ZEQUpdateDemo PATH/TO/zeq_gallery
# With ZEQ_KEYBOARD_SHOTS=DIR the shots of the language and ready screens with the focus are kept
# there (the README's pictures).
set -euo pipefail
demo=$1
gallery=$2
source "$(dirname "$0")/demo_session.sh"

# keys KEY...: to the focused window, as the keyboard sends them.
keys() { xdotool key --delay 150 "$@"; }
shot_of() { [ -z "${ZEQ_KEYBOARD_SHOTS:-}" ] || cp "$work/now.png" "$ZEQ_KEYBOARD_SHOTS/$1"; }

demo_start keyboard
check "the language screen shows" 'wait_for language 10'
for i in $(seq 50); do [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ] && break; sleep 0.1; done
check "the demo's window has the keyboard focus as it appears" '[ "$(xdotool getactivewindow)" = "$window" ]'
check "before any key no focus ring shows: the gallery's language screen ($(judge_differs "$work/now.png" "$work/ref/en-language.png") pixels differ)" \
      'judge_ring_at "$work/now.png" none && judge_near "$work/now.png" "$work/ref/en-language.png"'
sleep 2.5 # the emulated device plugs in after 1.5 s

keys Down
sleep 0.5
screen_now >/dev/null
check "Down picks French: the gallery's French language screen ($(judge_differs_beside_buttons "$work/now.png" "$work/ref/fr-language.png") pixels differ beside the buttons)" \
      'judge_near_beside_buttons "$work/now.png" "$work/ref/fr-language.png"'
check "the focus ring shows on OK ($(judge_rings "$work/now.png"))" 'judge_ring_at "$work/now.png" right'
keys Up
sleep 0.5
screen_now >/dev/null
check "Up picks English again ($(judge_differs_beside_buttons "$work/now.png" "$work/ref/en-language.png") pixels differ beside the buttons)" \
      'judge_near_beside_buttons "$work/now.png" "$work/ref/en-language.png"'
check "the focus ring stays on OK" 'judge_ring_at "$work/now.png" right'
shot_of en-language-focus.png

keys Return
check "Return on OK shows the ready screen (seen:$judge_seen)" 'wait_for ready 5'
sleep 0.5
screen_now >/dev/null
check "it is the gallery's English ready screen ($(judge_differs_beside_buttons "$work/now.png" "$work/ref/en-ready.png") pixels differ beside the buttons)" \
      'judge_near_beside_buttons "$work/now.png" "$work/ref/en-ready.png"'
check "Start has the focus ring ($(judge_rings "$work/now.png"))" 'judge_ring_at "$work/now.png" right'
shot_of en-ready-focus.png

keys Tab
sleep 0.3
screen_now >/dev/null
check "Tab moves the ring to Close ($(judge_rings "$work/now.png"))" 'judge_ring_at "$work/now.png" left'
keys shift+Tab
sleep 0.3
screen_now >/dev/null
check "Shift+Tab moves it back to Start ($(judge_rings "$work/now.png"))" 'judge_ring_at "$work/now.png" right'

keys Return
check "Return on Start shows the updating screen" 'wait_for updating 5'
check "the update completes" 'wait_for complete 30'
check "OK has the focus ring on the complete screen ($(judge_rings "$work/now.png"))" 'judge_ring_at "$work/now.png" right'
after_press_guard
keys Return
check "Return on OK ends the demo" 'demo_ended 10'
check "the demo ended with status 0 (status $ended_status)" '[ "$ended_status" = 0 ]'
check "the emulated device received every section intact: $(grep 'Emulated' "$work/keyboard.log")" \
      'grep -q "7 of 7 sections received intact" "$work/keyboard.log"'

#------------------------------------------------------------------------------
demo_start escape
check "second run: the language screen shows" 'wait_for language 10'
for i in $(seq 50); do [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ] && break; sleep 0.1; done
keys Escape
check "Escape on the language screen quits" 'demo_ended 10'
check "with status 0 (status $ended_status)" '[ "$ended_status" = 0 ]'

check_summary
