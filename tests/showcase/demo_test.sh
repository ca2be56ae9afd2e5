#!/usr/bin/env bash
# The demo from start to end as a newcomer runs it, under Xvfb and openbox, driven with xdotool
# and judged from screenshots: the language screen, OK, the ready screen once the emulated device
# has plugged in (device 1.02, file 1.23), Start, the updating screen with a progress bar that
# fills visibly, the complete screen, and OK, which ends the demo; the emulated device received
# every section intact. Screens are compared with the gallery's English renderings.
# Usage: demo_test.sh PATH/TO/ZEQUpdateDemo PATH/TO/zeq_gallery
set -euo pipefail
demo=$1
gallery=$2
source "$(dirname "$0")/demo_session.sh"

check "the sample update file lies beside the demo" '[ -s "$(dirname "$demo")/ZEQ470UP.upd" ]'
demo_start demo
# The pointer comes to the right button and rests, as a user reading the new screen does: the
# buttons take a press within the double-click interval of a screen change as the rest of the last
# gesture.
click_right() { xdotool mousemove --window "$window" 336 126; after_press_guard; xdotool click 1; }

check "the language screen shows first" 'wait_for language 10'
check "it is the English language screen of the gallery ($(judge_differs "$work/now.png" "$work/ref/en-language.png") pixels differ)" \
      'judge_near "$work/now.png" "$work/ref/en-language.png"'

click_right   # OK
check "after OK the ready screen shows once the emulated device is in (seen:$judge_seen)" 'wait_for ready 10'
check "the ready screen shows device 1.02 and file 1.23 ($(judge_differs "$work/now.png" "$work/ref/en-ready.png") pixels differ from the gallery's)" \
      'judge_near "$work/now.png" "$work/ref/en-ready.png"'

click_right   # Start
check "Start shows the updating screen" 'wait_for updating 5'

# The bar, sampled until the screen changes: it must be seen part-filled and never shrink.
fills=()
for i in $(seq 300); do
    judge_shot "$window" "$work/now.png" || continue
    read -r now fill < <(judge_screen "$work/now.png")
    [ "$now" = updating ] || break
    fills+=("$fill")
done
echo "progress bar fill samples: ${fills[*]}"
partial=$(printf '%s\n' "${fills[@]}" | awk '$1 > 0.05 && $1 < 0.9 { n++ } END { print n + 0 }')
shrinks=$(printf '%s\n' "${fills[@]}" | awk 'NR > 1 && $1 < last - 0.02 { n++ } { last = $1 } END { print n + 0 }')
check "the progress bar was seen part-filled ($partial samples)" '[ "$partial" -ge 1 ]'
check "the progress bar never went back" '[ "$shrinks" = 0 ]'

check "the complete screen ends the update" 'wait_for complete 30'
check "it is the gallery's complete screen ($(judge_differs "$work/now.png" "$work/ref/en-complete.png") pixels differ)" \
      'judge_near "$work/now.png" "$work/ref/en-complete.png"'

click_right   # OK quits
check "OK on the complete screen ends the demo" 'demo_ended 10'
check "the demo ended with status 0 (status $ended_status)" '[ "$ended_status" = 0 ]'
check "the emulated device received every section intact: $(grep 'Emulated' "$work/demo.log")" \
      'grep -q "7 of 7 sections received intact" "$work/demo.log" && grep -q "finished\." "$work/demo.log"'

check_summary
