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
