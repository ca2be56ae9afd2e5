# A private X session for GUI tests: Xvfb on a free display plus the openbox window manager.
# Source this file, then call x11_start; everything started is ended on exit, and so is every
# process whose id the script adds to x11_pids. Sourcing it again changes nothing.
# Needs: Xvfb, openbox, xdotool, xwininfo, xprop (packages xvfb openbox xdotool x11-utils).
[ -z "${x11_session_loaded:-}" ] || return 0
x11_session_loaded=yes
source "$(dirname "${BASH_SOURCE[0]}")/../shell_test.sh"

x11_pids=()

x11_cleanup()
{
    local pid
    for pid in "${x11_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${x11_pids[@]}"; do stop_process "$pid"; done
}

x11_start()
{
    at_exit x11_cleanup
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # -noreset: by default the server resets when its last client leaves, and a client connecting
    # during that reset is refused. The readiness probe below (xprop) can be that last client while
    # openbox, slow on a busy machine, is still connecting: openbox then fails to open the display.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    x11_pids+=($!)
    local display
    # Generous limits: on a busy machine (a parallel build, an emulated VM) starting takes a while.
    read -r -t 30 display <"$fifo" || { echo "Xvfb did not start" >&2; rm -f "$fifo"; return 1; }
    rm -f "$fifo"
    export DISPLAY=":$display"
    local log
    log=$(mktemp)
    openbox >"$log" 2>&1 &
    local wm=$!
    x11_pids+=($wm)
    # openbox is ready once it has claimed the window manager selection.
    local i
    for i in $(seq 300); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
            rm -f "$log"
            return 0
        fi
        kill -0 "$wm" 2>/dev/null || break
        sleep 0.1
    done
    echo "openbox did not start on $DISPLAY:" >&2
    cat "$log" >&2
    rm -f "$log"
    return 1
}

# x11_wait_window CLASS [SECONDS]: prints the id of the first visible window of that class.
x11_wait_window()
{
    local class=$1 seconds=${2:-15} i id
    for i in $(seq $((seconds * 10))); do
        id=$(xdotool search --onlyvisible --classname "^$class\$" 2>/dev/null | head -1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# x11_count_windows CLASS: the number of visible windows of that class.
x11_count_windows()
{
    xdotool search --onlyvisible --classname "^$1\$" 2>/dev/null | wc -l
}
