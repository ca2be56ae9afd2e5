#!/usr/bin/env bash
# gadgets_scenarios.sh ZEQUPD GADGET HIDLIST
#
# Inside the test VM (root): several emulated ZEQ-470s at once, one USB gadget (GADGET,
# zeq_gadget_device) per controller of the dummy host controller, each with its own serial number,
# and their restart after an update. Judged from sysfs (the kernel's view: hidraw node, the USB
# device's port path and bcdDevice), from the native HID host's list (HIDLIST, zeq_usb_hid_list,
# once and watching as devices leave and come back), from zequpd's exit status and from each
# device model's JSON report. Prints "ok:" / "FAILED:" lines and "N passed, M failed".
set -uo pipefail
batch=gadgets
zequpd=$1
gadget=$2
hidlist=$3

work=$(mktemp -d /tmp/zeq-gadgets.XXXXXX)
source "$(cd "$(dirname "$0")" && pwd)/batch_lib.sh"

check_failed()
{
    local f
    for f in "$work"/zequpd.err "$work"/gadget-*.log "$work"/list.json "$work"/watch.jsonl; do
        [ -s "$f" ] && { echo "    --- $(basename "$f"):"; tail -n 15 "$f" | sed 's/^/    /'; }
    done
}

tidy()
{
    if [ -n "${watch_pid:-}" ]; then kill "$watch_pid" 2>/dev/null; wait "$watch_pid" 2>/dev/null; watch_pid=; fi
    gadgets_stop > /dev/null
    local i
    for i in 0 1 2 3; do serial_present no "$(gadget_serial "$i")" 20; done
}

# A small update file, version 1.23.
for k in 1 2 3 4 5 6 7; do
    { seq "$k" 7 100000 || true; } | head -c $((k * 1500)) > "$work/section-$k.bin"
done
"$zequpd" build --version 123 -o "$work/update.upd" "$work"/section-?.bin > /dev/null

# The USB device of device I as the kernel lists it: $node (hidraw), $port (port path), $bcd.
node=
port=
bcd=
kernel_view()
{
    node=
    port=
    bcd=
    read -r node port bcd <<< "$(usb_device_of "$(gadget_serial "$1")")"
    [ -n "$node" ]
}

# listed SERIAL PATH PORT RELEASE: the native host's list (list.json) holds one ZEQ-470 with that
# serial number, and it has that path, port path and release number.
listed()
{
    jq -e --arg serial "$1" --arg path "$2" --arg port "$3" --argjson release "$4" \
        '[.devices[] | select(.vendorID == 61525 and .productID == 1136 and .serial == $serial)]
         | length == 1 and .[0].path == $path and .[0].port == $port and .[0].releaseNumber == $release' \
        "$work/list.json" > /dev/null
}

# watched SERIAL PORT: what the watching host saw of the device with that serial, change by change:
# "at RELEASE" while it is listed on port PORT (elsewhere: "on OTHERPORT"), "gone" while it is not.
watched()
{
    jq -rs --arg serial "$1" --arg port "$2" \
        '[.[] | [.devices[] | select(.serial == $serial)]
              | if length == 0 then "gone"
                elif .[0].port == $port then "at \(.[0].releaseNumber)"
                else "on \(.[0].port)" end]
         | reduce .[] as $state ([]; if length > 0 and .[-1] == $state then . else . + [$state] end)
         | join(", ")' "$work/watch.jsonl"
}

# first_list_shows N: the watching host's first list (within 30 s) holds N devices.
first_list_shows()
{
    local i
    for i in $(seq 300); do [ -s "$work/watch.jsonl" ] && break; sleep 0.1; done
    [ "$(head -n 1 "$work/watch.jsonl" | jq ".devices | length")" = "$1" ]
}

#==============================================================================
# Four devices at once, each on its own controller: each listed by the kernel and by the native
# host with its own hidraw node, port path and serial number.
scenario_four_at_once()
{
    scenario=four-at-once
    local up=0 i paths=() ports=()
    gadgets_start 4 || up=$?
    check "four gadgets on four dummy controllers are plugged in" '[ $up = 0 ]'
    check "the kernel lists four controllers" '[ "$(ls /sys/class/udc | grep -c "^dummy_udc\.")" = 4 ]'
    "$hidlist" > "$work/list.json" 2> "$work/hidlist.err"
    for i in 0 1 2 3; do
        kernel_view "$i"
        echo "    device $i: $(gadget_serial "$i") at $port, $node, bcdDevice $bcd"
        paths+=("$node")
        ports+=("$port")
        check "device $i is listed by the kernel with release 0x0102" '[ -c "$node" ] && [ "$bcd" = 0102 ]'
        check "the native host lists device $i with its serial, node, port path and release" \
              'listed "$(gadget_serial "$i")" "$node" "$port" 258'
    done
    check "four different hidraw nodes" '[ "$(printf "%s\n" "${paths[@]}" | sort -u | wc -l)" = 4 ]'
    check "four different port paths" '[ "$(printf "%s\n" "${ports[@]}" | sort -u | wc -l)" = 4 ]'
    check "zequpd devices lists four ZEQ-470s" \
          '"$zequpd" devices --json 2> "$work/zequpd.err" | jq -e ".devices | length == 4" > /dev/null'
    check "every device wrote its report" 'gadgets_stop'
    tidy
}

# flash_restarts I RELEASE: zequpd updates device I by its node; it completes, the device restarts
# and comes back on the same port path with bcdDevice RELEASE (four hexadecimal digits). (zequpd's
# own check of the restart, --verify, is bench_scenarios.sh's: here it is off.)
flash_restarts()
{
    local i=$1 release=$2 before_port status=0
    kernel_view "$i"
    before_port=$port
    "$zequpd" flash --yes --json --verify 0 --device "$node" "$work/update.upd" > "$work/zequpd.out" 2> "$work/zequpd.err" < /dev/null \
        || status=$?
    check "device $i: zequpd flash completes (status $status)" \
          '[ "$status" = 0 ] && [ "$(tail -n 1 "$work/zequpd.out" | jq -r .status)" = complete ]'
    check "device $i: the gadget restarts with 0x$release" 'gadget_wait_line_at "$i" "restarted 0x$release" 1 30'
    check "device $i: the kernel lists it again" 'serial_present yes "$(gadget_serial "$i")" 30 && kernel_view "$i"'
    echo "    device $i: back at $port ($before_port before), $node, bcdDevice $bcd"
    check "device $i: on the same port path, with bcdDevice $release" '[ "$port" = "$before_port" ] && [ "$bcd" = "$release" ]'
}

# nothing_received I: device I's model has received no packet.
nothing_received()
{
    rm -f "$work/now-$1.json"
    gadget_command_at "$1" "report $work/now-$1.json"
    gadget_wait_line_at "$1" reported 1 30 && jq -e '.packets | length == 0' "$work/now-$1.json" > /dev/null
}

# The restart after an update, within the updater's pause and after it, with the new release number
# and with the old one, and a device without a restart plan: zequpd updates each by its node; each
# that restarts comes back on its port path, which the native host sees too (the device leaves and
# comes back, its release number as the gadget set it); the devices not being updated receive
# nothing.
scenario_restarts()
{
    scenario=restarts
    local up=0 i
    gadgets_load 4 || up=$?
    gadget_start_at 0 --restart-after 0 || up=$?
    gadget_start_at 1 --restart-after 50 || up=$?
    gadget_start_at 2 --restart-after 500 --restart-keeps-release || up=$?
    gadget_start_at 3 || up=$?
    for i in 0 1 2 3; do serial_present yes "$(gadget_serial "$i")" 30 || up=$?; done
    check "four gadgets are plugged in" '[ $up = 0 ]'

    # The host watching from before the first update to after the last restart.
    "$hidlist" --watch 300 > "$work/watch.jsonl" 2> "$work/hidlist.err" &
    watch_pid=$!
    check "the watching host lists the four devices" 'first_list_shows 4'
    local ports=()
    for i in 0 1 2 3; do kernel_view "$i"; ports[$i]=$port; done

    flash_restarts 0 0123
    check "devices 1, 2 and 3 received nothing" 'nothing_received 1 && nothing_received 2 && nothing_received 3'
    flash_restarts 1 0123
    flash_restarts 2 0102
    kernel_view 3
    local node3=$node status=0
    "$zequpd" flash --yes --json --verify 0 --device "$node3" "$work/update.upd" > "$work/zequpd.out" 2> "$work/zequpd.err" < /dev/null \
        || status=$?
    check "device 3 (no restart): zequpd flash completes (status $status)" '[ "$status" = 0 ]'
    sleep 2
    check "device 3 stays as it was: plugged once, the same node, bcdDevice 0102" \
          '[ "$(grep -cx plugged "$work/gadget-3.log")" = 1 ] && ! grep -q "^restarted" "$work/gadget-3.log" && kernel_view 3 && [ "$node" = "$node3" ] && [ "$bcd" = 0102 ]'

    "$hidlist" > "$work/list.json" 2> "$work/hidlist.err"
    local releases=(291 291 258 258)
    for i in 0 1 2 3; do
        kernel_view "$i"
        check "the native host lists device $i on port ${ports[$i]} with release ${releases[$i]}" \
              'listed "$(gadget_serial "$i")" "$node" "${ports[$i]}" "${releases[$i]}"'
    done
    kill "$watch_pid" 2>/dev/null
    wait "$watch_pid" 2>/dev/null
    watch_pid=
    for i in 0 1 2 3; do echo "    the watching host saw device $i: $(watched "$(gadget_serial "$i")" "${ports[$i]}")"; done
    check "the watching host saw devices 0 and 1 leave and come back on their ports with release 291" \
          '[ "$(watched "$(gadget_serial 0)" "${ports[0]}")" = "at 258, gone, at 291" ] && [ "$(watched "$(gadget_serial 1)" "${ports[1]}")" = "at 258, gone, at 291" ]'
    check "device 2 left and came back on its port with its old release 258" \
          '[ "$(watched "$(gadget_serial 2)" "${ports[2]}")" = "at 258, gone, at 258" ]'
    check "device 3 never left" '[ "$(watched "$(gadget_serial 3)" "${ports[3]}")" = "at 258" ]'

    check "every device wrote its report" 'gadgets_stop'
    for i in 0 1 2 3; do
        check "device $i accepted its update" 'jq -e ".accepted" "$work/report-$i.json" > /dev/null'
    done
    check "the reports record each restart: back with 291, 291 and 258, no sooner than planned" \
          'jq -e ".restarts | length == 1 and .[0].releaseNumber == 291 and .[0].backAtMs - .[0].finishedAtMs >= 500" "$work/report-0.json" > /dev/null &&
           jq -e ".restarts | length == 1 and .[0].releaseNumber == 291 and .[0].backAtMs - .[0].finishedAtMs >= 550" "$work/report-1.json" > /dev/null &&
           jq -e ".restarts | length == 1 and .[0].releaseNumber == 258 and .[0].backAtMs - .[0].finishedAtMs >= 1000" "$work/report-2.json" > /dev/null &&
           jq -e "(.restarts | length == 0) and .releaseNumber == 258" "$work/report-3.json" > /dev/null'
    tidy
}

#==============================================================================

timed scenario_four_at_once
timed scenario_restarts

rm -rf "$work"
batch_end
