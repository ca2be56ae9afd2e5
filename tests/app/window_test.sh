#!/usr/bin/env bash
# The updater's window under a real window manager: its size, its title bar's abilities, and the
# single-instance rule (a second start ends at once and brings the first window forward).
# Usage: window_test.sh PATH/TO/ZEQUpdateProgram
set -euo pipefail
program=$1
source "$(dirname "$0")/../support/x11/session.sh"

new_work_folder
cp "$program" "$work/ZEQUpdateProgram"
x11_start

"$work/ZEQUpdateProgram" >"$work/first.log" 2>&1 &
first=$!
x11_pids+=($first)
window=$(x11_wait_window ZEQUpdateProgram) || { echo "FAILED: no window appeared"; exit 1; }

geometry=$(xwininfo -id "$window")
width=$(awk '/Width:/ {print $2}' <<<"$geometry")
height=$(awk '/Height:/ {print $2}' <<<"$geometry")
check "content area is 406 x 156 (got ${width} x ${height})" '[ "$width" = 406 ] && [ "$height" = 156 ]'

check "always on top" 'xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE'

# Motif hints: flags, functions, decorations. Functions must allow moving only (no resize,
# minimise, maximise or close); decorations must include the title bar.
read -r _ _ flags functions decorations _ < <(xprop -id "$window" _MOTIF_WM_HINTS | tr -d ',')
check "title bar functions allow only moving (functions $functions)" '[ $((functions & 0x3b)) = 0 ]'
check "title bar is shown (decorations $decorations)" '[ $((decorations & 0x8)) != 0 ]'
check "the window manager offers no resizing" '! xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_RESIZE'

# Another window takes the focus; a second start must hand over and end without a window.
xmessage -geometry +0+0 "another program" >/dev/null 2>&1 &
x11_pids+=($!)
other=$(x11_wait_window xmessage)
timeout 10 xdotool windowactivate --sync "$other" || true
check "the other window is active" '[ "$(xdotool getactivewindow)" = "$other" ]'

start=$(date +%s%N)
set +e
timeout 10 "$work/ZEQUpdateProgram" >"$work/second.log" 2>&1
status=$?
set -e
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
check "the second start ends at once with status 0 (status $status, ${elapsed} ms)" '[ $status = 0 ] && [ $elapsed -lt 3000 ]'
check "still exactly one updater window" '[ "$(x11_count_windows ZEQUpdateProgram)" = 1 ]'
for i in $(seq 20); do [ "$(xdotool getactivewindow)" = "$window" ] && break; sleep 0.1; done
check "the first window was brought to the front" '[ "$(xdotool getactivewindow)" = "$window" ]'
check "the first instance still runs" 'kill -0 $first'

# A crashed instance leaves nothing that stops the next start.
kill -9 "$first"
wait "$first" 2>/dev/null || true
"$work/ZEQUpdateProgram" >"$work/third.log" 2>&1 &
third=$!
x11_pids+=($third)
check "a start after a crash opens its window" 'x11_wait_window ZEQUpdateProgram >/dev/null'
kill "$third" 2>/dev/null || true

check_summary
