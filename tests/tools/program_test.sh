#!/usr/bin/env bash
# program_test.sh ZEQUPD
#
# The zequpd program's own shell (the in-process tests cover the commands): the native HID host,
# the message loop on the main thread, SIGINT and SIGTERM while waiting for a device, the exit
# statuses without a terminal. Needs no device: when a ZEQ-470 is attached to this machine, the
# checks that expect none are skipped.
set -u
zequpd=$1
source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder "${TMPDIR:-/tmp}/zequpd-program.XXXXXX"

# check_status DESCRIPTION EXPECTED ACTUAL: a check of an exit status.
check_status() { check "$1 (status $3, expected $2)" "[ '$3' = '$2' ]"; }

for k in 1 2 3 4 5 6 7; do head -c $((k * 700)) /dev/zero > "$work/s$k.bin"; done
"$zequpd" build --version 123 -o "$work/ZEQ470UP.upd" "$work"/s?.bin > /dev/null || { echo "FAILED: build"; exit 1; }

status=0
"$zequpd" flash --help > "$work/help.txt" || status=$?
check_status "flash --help" 0 $status
check "the help lists exit status 130" 'grep -q "^  130  interrupted" "$work/help.txt"'

status=0
"$zequpd" flash "$work/ZEQ470UP.upd" < /dev/null > /dev/null 2>&1 || status=$?
check_status "flash without a terminal and without --yes is a usage error" 2 $status

attached=0
"$zequpd" devices > /dev/null 2>&1 || attached=$?
if [ $attached = 0 ]; then
    echo "skipped: a ZEQ-470 is attached to this machine"
else
    check_status "devices with no ZEQ-470" 4 $attached
    status=0
    "$zequpd" flash --yes "$work/ZEQ470UP.upd" > /dev/null 2>&1 || status=$?
    check_status "flash with no ZEQ-470" 4 $status

    for signal in INT TERM HUP QUIT PIPE; do
        # A file of its own per run: the signal must not come before this zequpd has said it waits.
        out="$work/out-$signal.txt"
        "$zequpd" flash --yes --wait 60 "$work/ZEQ470UP.upd" > "$out" 2>&1 &
        pid=$!
        for i in $(seq 200); do grep -qs "Waiting up to 60 s" "$out" && break; sleep 0.05; done
        kill -s $signal $pid
        began=$(date +%s)
        status=0
        wait $pid || status=$?
        check_status "SIG$signal while waiting for the device" 130 $status
        check "SIG$signal ends it within 3 s" '[ $(( $(date +%s) - began )) -le 3 ]'
        check "it says it was interrupted while waiting" 'grep -q "interrupted while waiting for the device" "$out" || { cat "$out"; false; }'
    done
fi

check_summary
