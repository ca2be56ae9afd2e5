# A private X session for GUI tests: Xvfb on a free display plus the openbox window manager.
# Source this file, then call x11_start; everything started is ended on exit.
# Needs: Xvfb, openbox, xdotool, xwininfo, xprop (packages xvfb openbox xdotool x11-utils), flock.

x11_pids=()
x11_server=
x11_wm=

# Sessions run side by side (ctest -j2, an end-to-end VM beside the GUI tests). An X server that
# shuts down removes its display's socket and lock file, and one starting at that moment can pick
# the same display number and lose its socket to the other's clean-up. Starting a server and
# stopping one are therefore done one at a time, under this user's lock.
x11_lock_file="${TMPDIR:-/tmp}/zeq-x11-$(id -u).lock"

x11_locked()
{
    local fd status=0
    exec {fd}>>"$x11_lock_file"
    flock -w 120 "$fd" || { exec {fd}>&-; echo "could not take $x11_lock_file" >&2; return 1; }
    "$@" {fd}>&- || status=$?
    exec {fd}>&-
    return $status
}

x11_stop_server()
{
    [ -n "$x11_wm" ] && { kill "$x11_wm" 2>/dev/null; wait "$x11_wm" 2>/dev/null; }
    [ -n "$x11_server" ] && { kill "$x11_server" 2>/dev/null; wait "$x11_server" 2>/dev/null; }
    x11_wm=
    x11_server=
    return 0
}

x11_cleanup()
{
    local pid
    for pid in "${x11_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    x11_locked x11_stop_server
    wait 2>/dev/null || true
}

# Starts Xvfb on a free display and sets DISPLAY; the server answers before this returns.
x11_start_server()
{
    local fifo display
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    x11_server=$!
    # Generous limits: on a busy machine (a parallel build, an emulated VM) starting takes a while.
    read -r -t 30 display <"$fifo" || { echo "Xvfb did not start" >&2; rm -f "$fifo"; return 1; }
    rm -f "$fifo"
    export DISPLAY=":$display"
    xprop -root >/dev/null 2>&1 || { echo "Xvfb on $DISPLAY does not answer" >&2; return 1; }
}

# Starts openbox; it is ready once it has claimed the window manager selection.
x11_start_window_manager()
{
    local log i
    log=$(mktemp)
    openbox >"$log" 2>&1 &
    x11_wm=$!
    for i in $(seq 300); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
            rm -f "$log"
            return 0
        fi
        kill -0 "$x11_wm" 2>/dev/null || break
        sleep 0.1
    done
    echo "openbox did not start on $DISPLAY:" >&2
    cat "$log" >&2
    rm -f "$log"
    return 1
}

x11_start()
{
    trap x11_cleanup EXIT
    local attempt
    for attempt in 1 2 3; do
        if x11_locked x11_start_server && x11_start_window_manager; then
            return 0
        fi
        x11_locked x11_stop_server
        echo "X session: attempt $attempt failed" >&2
    done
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
