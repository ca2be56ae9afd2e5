#!/bin/sh
# start-udevd.sh [RULE_FILE...]
#
# Inside the test VM (root): starts Debian's udev daemon in the background, as on a desktop, with
# the given rule files added to udev's runtime rules (/run/udev/rules.d, since /etc is read-only in
# the VM; they apply beside the system's own rules in /usr/lib/udev/rules.d). Returns once the
# daemon answers on its control socket. Its log goes to /tmp/udevd.log; its process id to
# /run/udev/zeq-udevd.pid. Exit status 1 when it does not come up within 30 s.
#
# Rules can be changed afterwards by editing /run/udev/rules.d and running
# `udevadm control --reload`; they apply to later events (a device plugged in afterwards, or
# `udevadm trigger`).
set -eu

daemon=
for candidate in /usr/lib/systemd/systemd-udevd /lib/systemd/systemd-udevd; do
    [ -x "$candidate" ] && { daemon=$candidate; break; }
done
[ -n "$daemon" ] || { echo "start-udevd.sh: systemd-udevd is not installed (package udev)" >&2; exit 1; }

mkdir -p /run/udev/rules.d
for rule in "$@"; do
    install -m 644 "$rule" /run/udev/rules.d/
done

"$daemon" > /tmp/udevd.log 2>&1 &
echo $! > /run/udev/zeq-udevd.pid

deadline=$(($(date +%s) + 30))
until udevadm control --ping > /dev/null 2>&1; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
        echo "start-udevd.sh: the udev daemon did not start" >&2
        cat /tmp/udevd.log >&2
        exit 1
    fi
    sleep 0.1
done
exit 0
