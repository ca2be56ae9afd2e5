#!/usr/bin/env bash
# ZEQUpdateProgram.exe under Wine on the tier's display: its window's content area, the first
# frame and a click drawn (the Wine repaint accommodation at work), the window's element as a UI
# Automation client reads it (the toolkit's provider answers: a window named by its title; Wine 8
# goes no deeper, see docs/accessibility.md), the start language from the
# user's UI language, the toolkit's single-instance hand-over (a second start ends at once, the
# first window stays), and a start after a crashed instance.
# Usage: window_test.sh PATH/TO/ZEQUpdateProgram.exe WINE_RUN GALLERY_DIR PATH/TO/zeq_windows_uia_probe.exe
# (GALLERY_DIR: the gallery's pictures of this build, the references for the screens.)
set -euo pipefail
program=$1
run=$2
ref=$3
uia_probe=$4
source "$(dirname "$0")/desktop.sh"

# ZEQ_KEEP=DIR: the work folder (logs, shots) is copied there at the end.
at_exit '[ -z "${ZEQ_KEEP:-}" ] || cp -r "$work" "$ZEQ_KEEP"'
cp "$program" "$work/ZEQUpdateProgram.exe"
class=$(window_class "$program")
judge_window_class=$class

# start LOCALE LOG: starts the program with that locale (Wine takes the user's UI language from
# it) from another working folder; sets $started to the process.
start()
{
    (cd / && exec env LC_ALL="$1" LANG="$1" "$run" "$work/ZEQUpdateProgram.exe" >"$work/$2.log" 2>&1) &
    started=$!
    pids+=("$started")
}

t0=$(now_ms)
start en_US.UTF-8 first
first=$started
window=$(x11_wait_window "$class" 60) || { echo "FAILED: no window appeared"; cat "$work/first.log"; exit 1; }
t_window=$(now_ms)
judge_wait "$window" "$work/first.png" language && t_frame=$(now_ms) || t_frame=
echo "start-up under Wine: window after $((t_window - t0)) ms, first frame after $(( ${t_frame:-0} - t0 )) ms"

geometry=$(xwininfo -id "$window")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
check "content area is 406 x 156 (got ${width} x ${height})" '[ "$width" = 406 ] && [ "$height" = 156 ]'
check "the first frame is the English language screen ($(judge_differs "$work/first.png" "$ref/en-language.png") pixels differ from the gallery's)" \
      '[ -n "$t_frame" ] && judge_near "$work/first.png" "$ref/en-language.png"'

# A UI Automation client: the element of the window comes from the toolkit's provider.
("$run" "$uia_probe" "Updater Program" 2>&1 || true) | tr -d '\r' >"$work/uia.log"
echo "UI Automation client: $(tr '\n' ';' <"$work/uia.log")"
check "UI Automation sees the toolkit's window element titled \"Updater Program\"" \
      'grep -qx "controlType 50032" "$work/uia.log" && grep -qx "name Updater Program" "$work/uia.log" && grep -qx "framework JUCE" "$work/uia.log"'

# OK with no update file beside the program: the update-file error screen, drawn.
xdotool mousemove --window "$window" 336 126 click 1
check "a click on OK is handled and the next screen drawn" 'judge_wait "$window" "$work/clicked.png" icon-screen 100'
check "... the update-file error screen ($(judge_differs "$work/clicked.png" "$ref/en-update-file-error.png") pixels differ)" \
      'judge_near "$work/clicked.png" "$ref/en-update-file-error.png"'

# A second start must hand over to the first and end without a window of its own. (The toolkit's
# hand-over raises the first window with BringWindowToTop: under Wine with openbox that is not
# seen, the window being always on top already.)
t0=$(now_ms)
set +e
(cd / && env LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 timeout 30 "$run" "$work/ZEQUpdateProgram.exe" >"$work/second.log" 2>&1)
status=$?
set -e
elapsed=$(( $(now_ms) - t0 ))
check "the second start ends by itself with status 0 (status $status, ${elapsed} ms)" '[ $status = 0 ] && [ $elapsed -lt 15000 ]'
sleep 1
check "still exactly one updater window" '[ "$(x11_count_windows "$class")" = 1 ]'
check "the first instance still runs" 'kill -0 $first'

# A crashed instance leaves nothing that stops the next start (its lock dies with it).
kill -9 "$first"
wait "$first" 2>/dev/null || true
for i in $(seq 50); do [ "$(x11_count_windows "$class")" = 0 ] && break; sleep 0.1; done
start ja_JP.UTF-8 third
window=$(x11_wait_window "$class" 60) || window=
check "a start after a crash opens its window" '[ -n "$window" ]'
[ -n "$window" ] && judge_wait "$window" "$work/third.png" language || true
# (The language box's text may come out hinted a little differently from the gallery's, where the
# language was switched after start: a wider margin than near's, far below the English screen's.)
ja_differs=$(judge_differs "$work/third.png" "$ref/ja-language.png" 2>/dev/null | head -1 || true)
en_differs=$(judge_differs "$work/third.png" "$ref/en-language.png" 2>/dev/null | head -1 || true)
check "a Japanese user's start is in Japanese ($ja_differs pixels differ from the gallery's Japanese screen, $en_differs from the English)" \
      '[ "$ja_differs" -lt 600 ] && [ "$en_differs" -gt 2000 ]'

check_summary
