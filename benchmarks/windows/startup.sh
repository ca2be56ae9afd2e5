#!/usr/bin/env bash
# Start-up of the Windows program under Wine, to its window and to its first frame (the language
# screen drawn), in a private X session: the first start with a cold Wine server, then the median
# of RUNS starts with the server warm (as a user's later starts find it).
# Usage: benchmarks/windows/startup.sh [BUILD_DIR [RUNS]]   (defaults: build-windows, 9)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build-windows}" && pwd)
runs=${2:-9}
run=$build/wine/run
export WINEPREFIX=$build/wine/prefix

source "$root/tests/support/x11/session.sh"
wineserver -k 2>/dev/null || true
x11_start
trap 'wineserver -k 2>/dev/null || true; x11_cleanup' EXIT
source "$root/tests/windows/desktop.sh"

work=$(mktemp -d)
cp "$build/bin/ZEQUpdateProgram.exe" "$work/"
class=$(window_class "$work/ZEQUpdateProgram.exe")

# one_start: prints "WINDOW_MS FRAME_MS" for one start, then ends the program.
one_start()
{
    local t0 pid window t_window t_frame
    t0=$(now_ms)
    (cd / && exec env LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 "$run" "$work/ZEQUpdateProgram.exe" >/dev/null 2>&1) &
    pid=$!
    window=$(x11_wait_window "$class" 60)
    t_window=$(now_ms)
    wait_for_screen "$window" "$work/shot.png" language 300
    t_frame=$(now_ms)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    for i in $(seq 50); do [ "$(x11_count_windows "$class")" = 0 ] && break; sleep 0.1; done
    echo "$((t_window - t0)) $((t_frame - t0))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

read -r cold_window cold_frame < <(one_start)
: >"$work/warm"
for i in $(seq "$runs"); do one_start >>"$work/warm"; done
echo "cold Wine server: window ${cold_window} ms, first frame ${cold_frame} ms"
echo "warm (median of $runs): window $(cut -d' ' -f1 "$work/warm" | median) ms, first frame $(cut -d' ' -f2 "$work/warm" | median) ms"
rm -rf "$work"
