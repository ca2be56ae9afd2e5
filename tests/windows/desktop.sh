# The Windows program under Wine on the windows tier's X display (source this file; see tier.sh,
# which provides the display: every program of one Wine server must use the same one).
# Needs: xdotool, xwininfo (x11-utils), ImageMagick; screen judging from ../showcase/screen_judge.sh.
here_windows=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# (The session's functions once: sourcing them again would forget the servers a caller started.)
declare -F x11_start >/dev/null || source "$here_windows/../support/x11/session.sh"
source "$here_windows/../showcase/screen_judge.sh"

[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run the windows tier through tests/windows/tier.sh" >&2; exit 1; }

passes=0
failures=0
check()
{
    if eval "$2"; then echo "ok: $1"; passes=$((passes + 1)); else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

finish()
{
    echo "$passes passed, $failures failed"
    [ "$failures" = 0 ]
}

# Wine names a program's X windows after its executable, in lower case.
window_class() { basename "$1" | tr '[:upper:]' '[:lower:]'; }

# wait_for_screen WINDOW FILE SCREEN [TENTHS]: shoots the window into FILE until it shows SCREEN.
wait_for_screen()
{
    local window=$1 file=$2 wanted=$3 tenths=${4:-150} i
    for i in $(seq "$tenths"); do
        judge_shot "$window" "$file" && [ "$(judge_screen "$file" | cut -d' ' -f1)" = "$wanted" ] && return 0
        sleep 0.1
    done
    return 1
}

# near FILE REFERENCE: the pictures differ in fewer than 200 pixels.
near() { [ "$(judge_differs "$1" "$2")" -lt 200 ]; }

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
