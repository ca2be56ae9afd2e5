# The Windows program under Wine on the windows tier's X display (source this file; see tier.sh,
# which provides the display: every program of one Wine server must use the same one). $work is a
# temporary folder of the script's; programs it starts in the background go into $pids: they are
# killed (-9: a Wine program's process may ignore the others) when it exits, before $work goes.
# Needs: xdotool, xwininfo (x11-utils), ImageMagick; screen judging from ../showcase/screen_judge.sh.
here_windows=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here_windows/../support/x11/session.sh"
source "$here_windows/../showcase/screen_judge.sh"

[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run the windows tier through tests/windows/tier.sh" >&2; exit 1; }

new_work_folder
pids=()
at_exit 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done'

# Wine names a program's X windows after its executable, in lower case. (A script sets
# judge_window_class to it, so the screen waits follow the window Wine may replace at start.)
window_class() { basename "$1" | tr '[:upper:]' '[:lower:]'; }

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# run_to_second_screen EXE NAME: starts the program EXE through $run (the Wine runner) from another
# working folder, presses OK on the language screen, keeps the next screen as $work/NAME.png, then
# presses the quit button; fails saying which step did not come.
run_to_second_screen()
{
    local exe=$1 name=$2 pid window i
    judge_window_class=$(window_class "$exe")
    (cd / && exec env LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 "$run" "$exe" >"$work/$name.log" 2>&1) &
    pid=$!
    pids+=("$pid")
    window=$(x11_wait_window "$judge_window_class" 60) || { echo "$name: no window"; return 1; }
    judge_wait "$window" "$work/$name-first.png" language || { echo "$name: no language screen"; return 1; }
    xdotool mousemove --window "$window" 336 126 click 1
    judge_wait "$window" "$work/$name.png" icon-screen 100 || { echo "$name: no second screen"; return 1; }
    # The quit button took OK's place: presses within a double-click interval (500 ms on
    # Windows) after that are meant for OK and refused.
    sleep 0.8
    xdotool mousemove --window "$window" 336 126 click 1
    for i in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    echo "$name: the quit button did not end the program"
    return 1
}
