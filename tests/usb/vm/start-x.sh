#!/bin/sh
# start-x.sh [DISPLAY] [WIDTHxHEIGHTxDEPTH]
#
# Inside the test VM: starts Xvfb and the openbox window manager in the background and returns once
# both are ready, so a GUI program started afterwards is managed from its first window (a window
# created while the manager is still starting can stay unmapped). Logs go to /tmp/xvfb.log and
# /tmp/openbox.log. Default display :5, screen 1024x768x24. Exit status 1 when either does not come
# up within 60 s.
display=${1:-:5}
screen=${2:-1024x768x24}

# -noreset: the server would otherwise reset when its last client leaves (here the readiness probe)
# and refuse a client connecting meanwhile, such as openbox.
Xvfb "$display" -screen 0 "$screen" -nolisten tcp -noreset > /tmp/xvfb.log 2>&1 &

wait_for()
{
    deadline=$(($(date +%s) + 60))
    # Each probe is bounded too: a client can block on a server that accepted but never answers.
    until timeout 10 "$@" > /dev/null 2>&1; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

wait_for xdpyinfo -display "$display" || { echo "start-x.sh: Xvfb did not start" >&2; cat /tmp/xvfb.log >&2; exit 1; }

DISPLAY=$display openbox > /tmp/openbox.log 2>&1 &

# An EWMH window manager announces itself on the root window once it manages windows.
wait_for sh -c "xprop -display '$display' -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" \
    || { echo "start-x.sh: openbox did not start" >&2; cat /tmp/openbox.log >&2; exit 1; }
exit 0
