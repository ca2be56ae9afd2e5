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

# The reference pictures: the real screen drawn offscreen in English.
"$gallery" "$work/ref" >"$work/gallery.log" 2>&1 || true
check "the gallery drew the references" '[ -s "$work/ref/en-ready.png" ] && [ -s "$work/ref/en-complete.png" ]'
check "the sample update file lies beside the demo" '[ -s "$(dirname "$demo")/ZEQ470UP.upd" ]'

env -u LC_ALL -u LC_MESSAGES LANG=en_US.UTF-8 LANGUAGE=en "$demo" >"$work/demo.log" 2>&1 &
pid=$!
x11_pids+=($pid)
window=$(x11_wait_window ZEQUpdateDemo) || { echo "FAILED: no demo window appeared"; exit 1; }

# wait_for SCREEN SECONDS: takes screenshots until the screen shows (its shot in $work/now.png);
# the screens seen on the way are collected in $seen.
seen=""
wait_for()
{
    local want=$1 seconds=$2 i now
    for i in $(seq $((seconds * 10))); do
        judge_shot "$window" "$work/now.png" || { sleep 0.1; continue; }
        now=$(judge_screen "$work/now.png" | cut -d' ' -f1)
        [[ " $seen " == *" $now "* ]] || seen="$seen $now"
        [ "$now" = "$want" ] && return 0
        sleep 0.1
    done
    return 1
}
# The pointer comes to the right button and rests, as a user reading the new screen does: the
# buttons take a press within the double-click interval of a screen change as the rest of the last
# gesture.
click_right() { xdotool mousemove --window "$window" 336 126 sleep 0.5 click 1; }

check "the language screen shows first" 'wait_for language 10'
check "it is the English language screen of the gallery ($(judge_differs "$work/now.png" "$work/ref/en-language.png") pixels differ)" \
      '[ "$(judge_differs "$work/now.png" "$work/ref/en-language.png")" -lt 200 ]'

click_right   # OK
check "after OK the ready screen shows once the emulated device is in (seen:$seen)" 'wait_for ready 10'
check "the ready screen shows device 1.02 and file 1.23 ($(judge_differs "$work/now.png" "$work/ref/en-ready.png") pixels differ from the gallery's)" \
      '[ "$(judge_differs "$work/now.png" "$work/ref/en-ready.png")" -lt 200 ]'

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
      '[ "$(judge_differs "$work/now.png" "$work/ref/en-complete.png")" -lt 200 ]'

click_right   # OK quits
ended=no
for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || { ended=yes; break; }; sleep 0.1; done
check "OK on the complete screen ends the demo" '[ $ended = yes ]'
status=0
wait "$pid" || status=$?
check "the demo ended with status 0 (status $status)" '[ $status = 0 ]'
check "the emulated device received every section intact: $(grep 'Emulated' "$work/demo.log")" \
      'grep -q "7 of 7 sections received intact" "$work/demo.log" && grep -q "finished\." "$work/demo.log"'

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
