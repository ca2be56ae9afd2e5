#!/usr/bin/env bash
# gadget_lib.sh: the emulated ZEQ-470 on the USB gadget for the VM's scripts (source it; bash):
# zeq_gadget_device driven through a command FIFO, its lines in gadget.log, its report in
# report.json; or several at once, one per dummy controller (gadgets_start). The sourcing script
# sets gadget (the program) and work (a private folder) first.

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

#==============================================================================
# The emulated device: zeq_gadget_device driven through a command FIFO, its lines in gadget.log.

# wait_line_in FILE LINE COUNT SECONDS: until FILE holds the line LINE at least COUNT times.
wait_line_in()
{
    local deadline=$(( $(date +%s) + $4 ))
    until [ "$(grep -cx "$2" "$1" 2>/dev/null)" -ge "$3" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# gadget_launch TAG [options...]: starts a device whose command FIFO is commands$TAG, whose lines go
# to gadget$TAG.log (problems to gadget$TAG-errors.log) and whose report is report$TAG.json; its
# process in $launched_pid; until it is ready.
launched_pid=
gadget_launch()
{
    local tag=$1
    shift
    rm -f "$work/commands$tag" "$work/report$tag.json"
    mkfifo "$work/commands$tag"
    "$gadget" --release 0x0102 --report "$work/report$tag.json" --commands "$work/commands$tag" "$@" \
        > "$work/gadget$tag.log" 2> "$work/gadget$tag-errors.log" &
    launched_pid=$!
    wait_line_in "$work/gadget$tag.log" ready 1 30
}

# gadget_quit TAG PID: quits the device launched with TAG, which writes its report; true when it did.
gadget_quit()
{
    # (A FIFO whose reader has gone would hold the writer for ever.)
    kill -0 "$2" 2>/dev/null && echo quit > "$work/commands$1"
    local i
    for i in $(seq 100); do kill -0 "$2" 2>/dev/null || break; sleep 0.1; done
    kill "$2" 2>/dev/null
    wait "$2" 2>/dev/null
    [ -s "$work/report$1.json" ]
}

gadget_pid=
gadget_start()   # gadget_start [--unplugged] [fault options...]
{
    local status=0
    gadget_launch "" "$@" || status=$?
    gadget_pid=$launched_pid
    return $status
}

# gadget_wait_line LINE COUNT SECONDS: until the device has printed LINE at least COUNT times.
gadget_wait_line() { wait_line_in "$work/gadget.log" "$1" "$2" "$3"; }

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
    local pid=$gadget_pid
    gadget_pid=
    gadget_quit "" "$pid"
}

#==============================================================================
# Several emulated devices at once, one gadget per controller of the dummy host controller:
# `modprobe dummy_hcd num=N` makes the controllers dummy_udc.0 .. dummy_udc.N-1, each wired to the
# one root port of a USB bus of its own. Device I (from 0) is named zeq470-I, has the serial number
# gadget_serial I, and uses commands-I, gadget-I.log and report-I.json.

gadget_serial() { printf 'ZQ47%04d' "$(( $1 + 1 ))"; }

# gadgets_load N: the gadget modules with N dummy controllers. A module loaded with another number
# is unloaded first (no gadget may be bound then).
gadgets_load()
{
    local udcs i
    udcs=$(ls /sys/class/udc 2>/dev/null | grep -c '^dummy_udc\.')
    if [ -d /sys/module/dummy_hcd ] && [ "$udcs" != "$1" ]; then
        rmmod dummy_hcd || return 1
    fi
    modprobe dummy_hcd num="$1" && modprobe -a libcomposite usb_f_hid usbhid hid_generic || return 1
    for i in $(seq 100); do
        [ "$(ls /sys/class/udc | grep -c '^dummy_udc\.')" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

# gadget_start_at I [options...]: device I on controller dummy_udc.I (the modules loaded already).
gadget_pids=()
gadget_start_at()
{
    local i=$1 status=0
    shift
    gadget_launch "-$i" --no-modules --name "zeq470-$i" --udc "dummy_udc.$i" --serial "$(gadget_serial "$i")" "$@" \
        || status=$?
    gadget_pids[$i]=$launched_pid
    return $status
}

gadget_command_at() { echo "$2" > "$work/commands-$1"; }    # gadget_command_at I COMMAND

# gadget_wait_line_at I LINE COUNT SECONDS: until device I has printed LINE at least COUNT times.
gadget_wait_line_at() { wait_line_in "$work/gadget-$1.log" "$2" "$3" "$4"; }

# gadget_stop_at I: quits device I, which writes its report (report-I.json).
gadget_stop_at()
{
    [ -n "${gadget_pids[$1]:-}" ] || return 0
    local pid=${gadget_pids[$1]}
    unset "gadget_pids[$1]"
    gadget_quit "-$1" "$pid"
}

gadgets_stop()
{
    local i status=0
    for i in "${!gadget_pids[@]}"; do gadget_stop_at "$i" || status=1; done
    return $status
}

# usb_device_of SERIAL: "HIDRAW PORT BCD" of the HID device whose USB device has that serial number,
# as the kernel lists it in sysfs (/sys/class/hidraw/hidrawN/device/../.. is the USB device, its
# folder named by its port path, e.g. 3-1); fails when there is none.
usb_device_of()
{
    local node usb
    for node in /sys/class/hidraw/hidraw*; do
        [ -e "$node" ] || continue
        usb=$(readlink -f "$node/device/../..")
        [ "$(cat "$usb/serial" 2>/dev/null)" = "$1" ] || continue
        echo "/dev/${node##*/} ${usb##*/} $(cat "$usb/bcdDevice")"
        return 0
    done
    return 1
}

# serial_present yes|no SERIAL SECONDS: until the kernel lists (or no longer lists) a hidraw node of
# the USB device with that serial number.
serial_present()
{
    local deadline=$(( $(date +%s) + $3 )) found
    while :; do
        found=no
        usb_device_of "$2" > /dev/null && found=yes
        [ "$found" = "$1" ] && return 0
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# gadgets_start N [options...]: N devices at once, each with the options, all listed by the kernel.
gadgets_start()
{
    local n=$1 i
    shift
    gadgets_load "$n" || return 1
    for ((i = 0; i < n; i++)); do gadget_start_at "$i" "$@" || return 1; done
    for ((i = 0; i < n; i++)); do serial_present yes "$(gadget_serial "$i")" 30 || return 1; done
}
