#!/usr/bin/env bash
# The VNC server scripts/run.sh puts on its virtual display (tests/support/x11/viewer.sh): on a
# private Xvfb session it listens on the loopback address only and answers as an RFB server does
# (its protocol version first, RFC 6143), so a VNC viewer on this machine sees and drives the
# display; the help names that port and the display. Exit status 77 (skipped) in a network
# namespace without a loopback interface up (such as `unshare --net`), where nothing reaches it.
# Usage: run_viewer_test.sh SOURCE_DIR
set -uo pipefail
source "$1/tests/support/x11/viewer.sh"
new_work_folder

# rfb_banner PORT: the first line a server on 127.0.0.1:PORT sends (2 s at most).
rfb_banner()
{
    timeout 2 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1" && head -c 12 <&3' rfb "$1" 2>/dev/null
}

if ! ip -o link show lo 2>/dev/null | grep -q "[<,]UP[,>]"; then
    echo "skipped: no loopback interface up in this network namespace"
    exit 77
fi

x11_start || exit 1
check "x11vnc serves the virtual display $DISPLAY" 'x11_viewer_start'
banner=$(rfb_banner "$x11_viewer_port")
check "... on port $x11_viewer_port, answering with an RFB protocol version (got \"$banner\")" '[[ $banner =~ ^RFB\ 003\.[0-9]{3}$ ]]'
listening=$(ss -Hltn "sport = :$x11_viewer_port" | awk '{ print $4 }' | sort)
check "... on the loopback address only (listening on: $(echo $listening))" \
      '[ -n "$listening" ] && ! grep -qvE "^(127\.0\.0\.1|\[::1\]):" <<<"$listening"'
help=$(x11_viewer_help)
check "its help names the port and the display" \
      'grep -qF "localhost:$x11_viewer_port" <<<"$help" && grep -qF "ssh -L $x11_viewer_port:localhost:$x11_viewer_port" <<<"$help" && grep -qF -- "-display $DISPLAY" <<<"$help"'
check_summary
