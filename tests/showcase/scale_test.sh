#!/usr/bin/env bash
# The updater at a desktop scale of 2, as GNOME sets it (XSETTINGS Gdk/WindowScalingFactor 2,
# served here by xsettingsd) under Xvfb and openbox: the demo's window content is 812 x 312, and
# its language and ready screens, shot and halved, are the gallery's (texts and buttons in their
# places). The gallery run on that display draws every screen in every language with all its
# glyphs, nothing cut short and nothing out of its place.
# Usage: scale_test.sh PATH/TO/ZEQUpdateDemo PATH/TO/zeq_gallery
set -euo pipefail
demo=$1
gallery=$2
source "$(dirname "$0")/../support/x11/session.sh"
source "$(dirname "$0")/screen_judge.sh"

new_work_folder
x11_start
english_locale
check "the gallery drew the references at scale 1" 'judge_references "$gallery" "$work/ref" language ready'

printf 'Gdk/WindowScalingFactor 2\n' >"$work/xsettingsd.conf"
xsettingsd -c "$work/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
x11_pids+=($!)
for i in $(seq 100); do xprop -root _XSETTINGS_S0 >/dev/null 2>&1 && break; xwininfo -root -children 2>/dev/null | grep -q xsettingsd && break; sleep 0.1; done
sleep 0.5 # the settings are read by the next program that connects

"$demo" >"$work/demo.log" 2>&1 &
pid=$!
x11_pids+=($pid)
window=$(x11_wait_window ZEQUpdateDemo) || { echo "FAILED: no demo window appeared"; exit 1; }

geometry=$(xwininfo -id "$window")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
check "at scale 2 the content is 812 x 312 (got ${width} x ${height})" '[ "$width" = 812 ] && [ "$height" = 312 ]'

# half: the window's shot, halved to the gallery's size, in $work/now.png; prints its screen.
half()
{
    judge_shot "$window" "$work/shot.png" && judge_halve "$work/shot.png" "$work/now.png" &&
        judge_screen "$work/now.png" | cut -d' ' -f1
}
# like_at_half REFERENCE [DRAW]: judge_differs_softened of $work/now.png and REFERENCE.
like_at_half() { judge_differs_softened "$work/now.png" "$@"; }
buttons='rectangle 176,116 385,135' # the focus ring shows there once a key was used

for i in $(seq 100); do [ "$(half)" = language ] && break; sleep 0.1; done
check "halved, it is the gallery's language screen, texts and buttons in their places ($(like_at_half "$work/ref/en-language.png") pixels differ)" \
      '[ "$(half)" = language ] && [ "$(like_at_half "$work/ref/en-language.png")" -lt 50 ]'

sleep 2.5 # the emulated device plugs in after 1.5 s
xdotool key Return
for i in $(seq 50); do [ "$(half)" = ready ] && break; sleep 0.1; done
check "after OK, halved, the gallery's ready screen beside the buttons ($(like_at_half "$work/ref/en-ready.png" "$buttons") pixels differ)" \
      '[ "$(half)" = ready ] && [ "$(like_at_half "$work/ref/en-ready.png" "$buttons")" -lt 50 ]'
kill "$pid" 2>/dev/null || true

set +e
"$gallery" "$work/scaled" >"$work/gallery.log" 2>&1
status=$?
set -e
check "the gallery at scale 2 ends with status 0 (status $status): $(grep -A20 '^Problems' "$work/gallery.log" | head -20)" '[ $status = 0 ]'
check "and its report lists no problem" 'grep -q "^Problems (0):" "$work/scaled/report.txt"'

check_summary
