# A VNC server on the session's display (x11vnc), through which a VNC viewer shows its windows and
# drives them with the mouse and keys: for the updater on a virtual display (scripts/run.sh on a
# machine without a desktop). Source after session.sh and call x11_viewer_start once x11_start
# (or another display in DISPLAY) is there; the server ends with the session.
# Needs: x11vnc (package x11vnc).
[ -z "${x11_viewer_loaded:-}" ] || return 0
x11_viewer_loaded=yes
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"

# x11_viewer_start: serves $DISPLAY on the first free port from 5900, to this machine only
# (no password: only its own users reach it); sets x11_viewer_port. Fails when the server did not
# start listening within 10 s.
x11_viewer_start()
{
    local log i
    log=$(mktemp)
    at_exit "rm -f ${log@Q}"
    x11vnc -display "$DISPLAY" -localhost -nopw -forever -shared -autoport 5900 -quiet >"$log" 2>&1 &
    x11_pids+=($!)
    x11_viewer_port=""
    for i in $(seq 100); do
        x11_viewer_port=$(sed -n 's/^PORT=//p' "$log")
        [ -n "$x11_viewer_port" ] && return 0
        sleep 0.1
    done
    echo "x11vnc did not start on $DISPLAY:" >&2
    cat "$log" >&2
    return 1
}

# x11_viewer_help: how to see and drive the display, and take a picture of it.
x11_viewer_help()
{
    cat <<HELP
To see and drive it, point a VNC viewer (e.g. vncviewer, package tigervnc-viewer) at
localhost:$x11_viewer_port on this machine; from another machine, forward the port first:
  ssh -L $x11_viewer_port:localhost:$x11_viewer_port THIS-MACHINE     then the viewer at localhost:$x11_viewer_port
A picture of the display: xwd -root -display $DISPLAY | convert xwd:- screen.png
HELP
}
