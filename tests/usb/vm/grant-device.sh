#!/bin/sh
# grant-device.sh yes|no UID GID
#
# Inside the test VM, with the udev daemon running (start-udevd.sh): puts in place (yes) or takes
# away (no) a test rule that gives the ZEQ-470's hidraw node (USB f055:0470) to the user UID:GID
# (owner, group, mode 0660), and makes udev reload its rules; devices plugged in afterwards (or
# re-announced with udevadm trigger) get it. The rule stands in for the seat's "uaccess" grant of
# the shipped rule, which needs systemd-logind and a seat that the VM does not have.
set -eu
rule=/run/udev/rules.d/71-zeq470-test-seat.rules
if [ "$1" = yes ]; then
    echo "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"f055\", ATTRS{idProduct}==\"0470\", OWNER=\"$2\", GROUP=\"$3\", MODE=\"0660\"" > "$rule"
else
    rm -f "$rule"
fi
udevadm control --reload
