#!/usr/bin/env bash
# ansible_scenarios.sh GADGET PACKAGE COLLECTION RESULTS
#
# Inside the test VM (root): the Ansible collection's fleet playbook (zeq.firmware.fleet_update)
# run by ansible-playbook with a local connection against the release .deb's /usr/bin/zequpd, and
# two emulated ZEQ-470s (GADGET, zeq_gadget_device, release 1.02) on two dummy USB device
# controllers at once. PACKAGE is a release .deb whose zequpd trusts the signing key of the update
# file it carries (tests/desktop's release-signed/zeq-updater.deb, file 1.23); COLLECTION the
# collection's tarball (tests/ansible's build test leaves it in the build's ansible/ folder).
# Judged from ansible-playbook's output (its recap, the diff, the report table) and from the
# devices' own reports of what they received. Scenarios, in one boot:
#   check         --check --diff: changed, the diff shows both devices going from 1.02 to 1.23,
#                 and neither device received a packet
#   update        the real run: changed; both devices accepted the update and, back after their
#                 restart, are listed at 1.23 (the module's verify waits for that)
#   second-run    changed=0, and neither device received a packet
#   one-fails     two fresh devices at 1.02, the second answering a data block wrongly: the run
#                 fails naming that device and the reason, while the first is updated
# Needs zequpd's update of several devices at once (zequpd flash --all, --if-older, --verify, one
# result line per device and a summary) and a device that comes back after an accepted update with
# the update's release (the gadget's --restart-after). Distinct serial numbers are given to the
# devices when zeq_gadget_device offers --serial.
# On a failure ansible-playbook's output and the devices' logs land in RESULTS/ansible.
# Prints "ok:" / "FAILED:" lines and "N passed, M failed".
set -uo pipefail
batch=ansible
gadget=$1
package=$2
collection_tarball=$3
results=$4
here=$(cd "$(dirname "$0")" && pwd)
vm_scripts=$here/../vm

work=$(mktemp -d /tmp/zeq-ansible.XXXXXX)
source "$here/batch_lib.sh"
source "$here/../../ansible/ansible_lib.sh"
devices=2

check_failed()
{
    mkdir -p "$results/ansible"
    cp "$work/out" "$results/ansible/$scenario-playbook.log" 2>/dev/null
    local i
    for i in $(seq "$devices"); do
        cp "$work/dev$i/gadget-errors.log" "$results/ansible/$scenario-device$i-errors.log" 2>/dev/null
    done
    [ -s "$work/out" ] && { echo "    --- ansible-playbook's output:"; tail -n 40 "$work/out" | sed 's/^/    /'; }
}

#==============================================================================
# The emulated devices: number I on the dummy controller dummy_udc.(I-1), its files in $work/devI.

# device_start I [fault options...]: starts device I (release 1.02) and waits until it is ready.
device_start()
{
    local i=$1 dir=$work/dev$1 serial=()
    shift
    mkdir -p "$dir"
    rm -f "$dir/commands" "$dir/report.json"
    mkfifo "$dir/commands"
    "$gadget" --help 2>&1 | grep -q -- '--serial' && serial=(--serial "$(printf 'ZEQ%04d' "$i")")
    # Each restarts after its update, back with the update's release, as real firmware does.
    "$gadget" --no-modules --udc "dummy_udc.$((i - 1))" --name "zeq470-$i" --release 0x0102 "${serial[@]}" --restart-after 50 \
        --report "$dir/report.json" --commands "$dir/commands" "$@" > "$dir/gadget.log" 2> "$dir/gadget-errors.log" &
    echo $! > "$dir/pid"
    local deadline=$(( $(date +%s) + 30 ))
    until grep -qx ready "$dir/gadget.log" 2>/dev/null; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# device_stop I: quits device I, which writes its report (report.json).
device_stop()
{
    local dir=$work/dev$1 pid
    pid=$(cat "$dir/pid" 2>/dev/null) || return 0
    echo quit > "$dir/commands"
    process_ended "$pid" 10 || stop_process "$pid"
    rm -f "$dir/pid"
    [ -s "$dir/report.json" ]
}

# device_report I FILE: device I's report as it stands, into FILE.
device_report()
{
    rm -f "$2"
    echo "report $2" > "$work/dev$1/commands"
    local n
    for n in $(seq 100); do [ -s "$2" ] && jq -e . "$2" > /dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}

# packets_received: the packets each device received so far, e.g. "0 0".
packets_received()
{
    local i counts=()
    for i in $(seq "$devices"); do
        device_report "$i" "$work/dev$i/now.json" && counts+=("$(jq '.packets | length' "$work/dev$i/now.json")") || counts+=(unknown)
    done
    echo "${counts[*]}"
}

# attached COUNT SECONDS: until the kernel lists COUNT ZEQ-470 hidraw nodes.
attached()
{
    local deadline=$(( $(date +%s) + $2 ))
    until [ "$(grep -ls "HID_ID=0003:0000F055:00000470" /sys/class/hidraw/hidraw*/device/uevent 2>/dev/null | wc -l)" = "$1" ]; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.2
    done
}

devices_start()   # devices_start [OPTIONS-FOR-DEVICE-2...]: fresh devices at 1.02, all attached
{
    local i up=0
    for i in $(seq "$devices"); do device_stop "$i" > /dev/null; done
    attached 0 30 || up=1
    device_start 1 || up=1
    device_start 2 "$@" || up=1
    attached "$devices" 60 || up=1
    return $up
}

tidy()
{
    local i
    for i in $(seq "$devices"); do device_stop "$i" > /dev/null; done
}
at_exit tidy

#==============================================================================
# Ansible: the collection installed from its tarball, this machine as the one host of the fleet.

# playbook [ARGS...]: the fleet playbook (at most 900 s under emulation), its output in $work/out,
# its status in $status.
playbook()
{
    status=0
    timeout 900 ansible-playbook -i "$work/inventory" zeq.firmware.fleet_update \
        -e "zeq_update_file=$work/files/ZEQ470UP.upd" -e zeq_verify=120 "$@" > "$work/out" 2>&1 || status=$?
}
recap() { sed -n "s/^vm *: //p" "$work/out" | tr -s ' '; }
# table_rows COLUMNS: how many rows of the report table have the versions and status COLUMNS (an
# extended regular expression), e.g. "1\.02 +1\.23 +complete".
table_rows() { grep -Ec "^ *\"vm +[^ ]+ +[^ ]+ +$1( .*)?\",?\$" "$work/out"; }

prepare()
{
    scenario=prepare
    local installed=0 status=0
    modprobe dummy_hcd num="$devices" && modprobe -a libcomposite usb_f_hid usbhid hid_generic
    check "the dummy host and device controllers for $devices devices are there" \
          '[ "$(ls /sys/class/udc | grep -c "^dummy_udc\.")" -ge "$devices" ]'
    "$vm_scripts/install-package.sh" "$package" > "$work/install.log" 2>&1 || installed=$?
    check "dpkg installs the release (status $installed), its signed update file beside the updater" \
          '[ $installed = 0 ] && [ -x /usr/bin/zequpd ] && [ -f /usr/lib/zeq-updater/ZEQ470UP.upd.minisig ]'
    [ $installed = 0 ] || sed 's/^/    /' "$work/install.log"
    mkdir -p "$work/files"
    cp /usr/lib/zeq-updater/ZEQ470UP.upd /usr/lib/zeq-updater/ZEQ470UP.upd.minisig "$work/files/"
    ansible-galaxy collection install --offline -p "$work/collections" "$collection_tarball" > "$work/galaxy.log" 2>&1 || status=$?
    check "ansible-galaxy installs the collection from its tarball (status $status)" '[ $status = 0 ]'
    export ANSIBLE_COLLECTIONS_PATH=$work/collections ANSIBLE_STDOUT_CALLBACK=default
    ansible_python || return 1
    printf '[zeq470_hosts]\nvm ansible_connection=local ansible_python_interpreter=%s zeq_become=false zeq_zequpd=/usr/bin/zequpd\n' \
        "$python" > "$work/inventory"
}

#==============================================================================
# The scenarios.

scenario_check()
{
    scenario=check
    local up=0
    devices_start || up=$?
    check "both devices are attached" '[ $up = 0 ]'
    playbook --check --diff
    check "the check run succeeds (status $status) and reports changed" '[ $status = 0 ] && [[ "$(recap)" == *"changed="[1-9]* ]]'
    check "the diff shows both devices going from 1.02 to 1.23" \
          '[ "$(grep -Ec "^-.*: 1\.02$" "$work/out")" = 2 ] && [ "$(grep -Ec "^\+.*: 1\.23$" "$work/out")" = 2 ]'
    check "the report lists both as ones that would be updated" '[ "$(table_rows "1\.02 +1\.23 +would-update")" = 2 ]'
    check "neither device received a packet" '[ "$(packets_received)" = "0 0" ]'
}

scenario_update()
{
    scenario=update
    playbook --diff
    check "the update succeeds (status $status) and reports changed" '[ $status = 0 ] && [[ "$(recap)" == *"changed="[1-9]* ]]'
    check "the report shows both devices complete at 1.23" '[ "$(table_rows "1\.02 +1\.23 +complete")" = 2 ]'
    check "both devices accepted the update" \
          '(for i in 1 2; do device_report $i "$work/dev$i/now.json" && jq -e ".accepted" "$work/dev$i/now.json" > /dev/null || exit 1; done)'
    /usr/bin/zequpd devices --json > "$work/devices.json" 2> /dev/null
    check "back after their restart, both are listed at 1.23" \
          'jq -e "[.devices[].version] == [\"1.23\", \"1.23\"]" "$work/devices.json" > /dev/null'
}

scenario_second_run()
{
    scenario=second-run
    local before
    before=$(packets_received)
    playbook
    check "the second run succeeds (status $status) and changes nothing" '[ $status = 0 ] && [[ "$(recap)" == *"changed=0 "* ]]'
    check "the report shows both devices current" '[ "$(table_rows "1\.23 +1\.23 +current")" = 2 ]'
    check "neither device received a packet ($before before, $(packets_received) after)" '[ "$(packets_received)" = "$before" ]'
}

scenario_one_fails()
{
    scenario=one-fails
    local up=0
    devices_start --fault block:3:last=wrong:0xFD || up=$?
    check "two fresh devices are attached, the second with its fault" '[ $up = 0 ]'
    playbook
    check "the run fails (status $status)" '[ $status != 0 ] && [[ "$(recap)" == *"failed=1 "* ]]'
    check "naming the failing device and its reason" \
          'grep -q "1 of 2 ZEQ-470s failed: ZEQ0002 at port [^:]*: the update failed: section 3, block [0-9]* of [0-9]*: the device answered 0xFD where 0xF[0-9A-F] was expected" "$work/out"'
    check "the report shows one device complete and one failed" \
          '[ "$(table_rows "1\.02 +1\.23 +complete")" = 1 ] && [ "$(table_rows "1\.02 +- +failed")" = 1 ]'
    check "the first device was updated, the second was not" \
          'device_report 1 "$work/dev1/now.json" && device_report 2 "$work/dev2/now.json" && jq -e ".accepted" "$work/dev1/now.json" > /dev/null && jq -e ".accepted | not" "$work/dev2/now.json" > /dev/null'
}

#==============================================================================
prepare
timed scenario_check
timed scenario_update
timed scenario_second_run
timed scenario_one_fails
batch_end
