#!/usr/bin/env bash
# gadget_lib.sh: the emulated ZEQ-470 on the USB gadget for the VM's scripts (source it; bash):
# zeq_gadget_device driven through a command FIFO, its lines in gadget.log, its report in
# report.json. The sourcing script sets gadget (the program) and work (a private folder) first.

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

#==============================================================================
# The emulated device: zeq_gadget_device driven through a command FIFO, its lines in gadget.log.

gadget_pid=
gadget_start()   # gadget_start [--unplugged] [fault options...]
{
    rm -f "$work/commands" "$work/report.json"
    mkfifo "$work/commands"
    "$gadget" --release 0x0102 --report "$work/report.json" --commands "$work/commands" "$@" \
        > "$work/gadget.log" 2> "$work/gadget-errors.log" &
    gadget_pid=$!
    gadget_wait_line ready 1 30
}

# gadget_wait_line LINE COUNT SECONDS: until the device has printed LINE at least COUNT times.
gadget_wait_line()
{
    local deadline=$(( $(date +%s) + $3 ))
    until [ "$(grep -cx "$1" "$work/gadget.log" 2>/dev/null)" -ge "$2" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

gadget_command() { echo "$1" > "$work/commands"; }

# gadget_snapshot FILE: the device model's report as it stands, written to FILE.
gadget_snapshot()
{
    rm -f "$1"
    gadget_command "report $1"
    local i
    for i in $(seq 100); do [ -s "$1" ] && jq -e . "$1" > /dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}

# hidraw_present yes|no SECONDS: until the kernel lists (or no longer lists) the device's hidraw node.
hidraw_present()
{
    local deadline=$(( $(date +%s) + $2 )) found
    while :; do
        found=no
        grep -qs "HID_ID=0003:0000F055:00000470" /sys/class/hidraw/hidraw*/device/uevent && found=yes
        [ "$found" = "$1" ] && return 0
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# gadget_stop: quits the device, which writes its report (report.json).
gadget_stop()
{
    [ -n "$gadget_pid" ] || return 0
    gadget_command quit
    local i
    for i in $(seq 100); do kill -0 "$gadget_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$gadget_pid" 2>/dev/null
    wait "$gadget_pid" 2>/dev/null
    gadget_pid=
    [ -s "$work/report.json" ]
}
