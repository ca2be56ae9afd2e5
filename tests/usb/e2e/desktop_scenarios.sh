#!/usr/bin/env bash
# desktop_scenarios.sh PROGRAM GADGET ZEQUPD PREPARED RESULTS [PACKAGE [SIGNED_PACKAGE]]
#
# Inside the test VM (started as root): the updater as on a desktop. Debian's udev daemon runs with
# the shipped rule (packaging/udev/70-zeq470.rules) and, standing in for the seat's "uaccess" grant
# (which needs systemd-logind and a seat the VM does not have), a test rule that gives the device's
# hidraw node to an unprivileged user; the updater runs as that user (no passwd entry; HOME and
# XDG_RUNTIME_DIR on a tmpfs), while the X server, the device and the judging run as root.
# Judged like the other batches (e2e_lib.sh): screenshots and the device model's report.
#
# Scenarios, in one boot:
#   present-at-start  the device is plugged in and udev has applied its rules: a whole update
#   plugged-later     not connected; plugging the device in (the node is the user's only once udev
#                     has handled the event) gives the ready screen; a whole update
#   replug-section    the device unplugs itself at a section request and comes back 0.5 s later
#                     with its update session, within the 10 s time-out: the update completes
#   no-user-rule      only the shipped rule (no seat, so nobody is granted the node): after OK the
#                     no-access screen (the not-connected layout: icon, Close alone; a message of
#                     its own), a line on standard error saying the user may not open the device,
#                     and no packet sent; with the test rule back and the device plugged in again
#                     (as the message advises), the ready screen
#   zequpd devices    in present-at-start and no-user-rule, run by the desktop user: the device
#                     listed as one it may read and write, or may not open with the fix
#   from-entry        (when PACKAGE, a .deb, is given) the package installed with dpkg (on a
#                     writable layer over the read-only root, vm/install-package.sh); the desktop
#                     user runs zequpd from /usr/bin, which lists the device as one it may read
#                     and write, and starts the installed updater from its desktop entry as a
#                     menu does (tests/desktop/launch_from_entry.sh): OK leads to the ready screen
#   signed-release    (when SIGNED_PACKAGE is given: a release whose updater and zequpd were built
#                     trusting a signing key, its update file signed by that key) the package
#                     installed over the first; the desktop user's zequpd verifies the installed
#                     file's signature, and the installed updater, started where it lies, updates
#                     the device from it, every section byte-exact; then, with the file replaced
#                     by another valid one (right CRCs, version 1.23, but not what the key signed),
#                     zequpd flash refuses it with status 3, the updater shows the update-file
#                     error screen after OK and says why once on standard error, and the device
#                     receives no packet
# Prints "ok:" / "FAILED:" lines and "N passed, M failed".
set -uo pipefail
batch=desktop
program=$1
gadget=$2
zequpd=$3
prepared=$4
results=$5
package=${6:-}
signed_package=${7:-}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_lib.sh"
vm_scripts=$here/../vm

# The desktop user: ids with no passwd entry on any machine the VM borrows its root from.
user_id=4700
group_id=4700

# The systemd tools refuse some requests (settle, monitor) inside a chroot, which the VM's root is.
export SYSTEMD_IGNORE_CHROOT=1

# grant_to_user yes|no: the test rule that gives the device's node to the desktop user is in place
# (or not); devices plugged in afterwards get it.
grant_to_user() { "$vm_scripts/grant-device.sh" "$1" "$user_id" "$group_id"; }

# node_access: "UID:GID MODE" of the device's hidraw node, empty when there is none.
node_access()
{
    local sys
    for sys in /sys/class/hidraw/hidraw*; do
        grep -qs "HID_ID=0003:0000F055:00000470" "$sys/device/uevent" || continue
        stat -c '%u:%g %a' "/dev/${sys##*/}" 2>/dev/null
        return
    done
}

# plugged_and_handled: the device's node is there and udev has handled every event so far.
plugged_and_handled()
{
    hidraw_present yes 30 && udevadm settle --timeout=30
}

# devices_as_user: `zequpd devices --json` as the desktop user, into $work/devices.json, its exit
# status in $devices_status.
devices_as_user()
{
    devices_status=0
    "${app_as[@]}" "$zequpd" devices --json > "$work/devices.json" 2> "$work/devices-errors.log" || devices_status=$?
}

# The updater is started as the desktop user; its folder must be readable to that user.
chmod 755 "$work"
app_as=("$vm_scripts/run-as-user.sh" "$user_id" "$group_id")

scenario_present_at_start()
{
    scenario=present-at-start
    local up=0
    gadget_start && plugged_and_handled || up=$?
    check "the device is plugged in and its node is the desktop user's ($(node_access))" \
          '[ $up = 0 ] && [ "$(node_access)" = "$user_id:$group_id 660" ]'
    devices_as_user
    check "zequpd devices, run by the desktop user, lists the device as one it may read and write (status $devices_status)" \
          '[ "$devices_status" = 0 ] && jq -e ".devices | length == 1 and .[0].readWrite == true and .[0].version == \"1.02\"" "$work/devices.json" > /dev/null'
    to_ready good
    update_completes
    check "the device accepted the update, every section byte-exact" \
          'jq -e ".accepted" "$work/report.json" > /dev/null && sections_intact good 0'
    tidy
}

scenario_plugged_later()
{
    scenario=plugged-later
    to_ready_by_plugging good
    check "udev gave the node to the desktop user ($(node_access))" '[ "$(node_access)" = "$user_id:$group_id 660" ]'
    update_completes
    check "the device accepted the update, every section byte-exact" \
          'jq -e ".accepted" "$work/report.json" > /dev/null && sections_intact good 0'
    tidy
}

# Section 3's request is dropped and the device is gone for 0.5 s; it comes back with its update
# session (a self-powered device whose USB link dropped). The updater counts section 3 as declined
# (a removal ends the wait for a reply), and section 4 too, whose request goes out while the device
# is away (its arrival ends that wait); the sections requested after it came back arrive and the
# finish request is answered.
scenario_replug_section()
{
    scenario=replug-section
    local up=0
    gadget_start --keep-session --fault section:3=unplug:500 && plugged_and_handled || up=$?
    check "the device is plugged in" '[ $up = 0 ]'
    to_ready good
    update_completes
    check "the device unplugged itself at section 3's request and came back" \
          'jq -e "[.packets[] | select(.fault == \"unplug\" and .step == \"section\" and .section == 3)] | length == 1" "$work/report.json" > /dev/null && [ "$(grep -cx plugged "$work/gadget.log")" -ge 2 ]'
    check "sections 1 and 2 arrived before, 5 to 7 after the unplug, byte-exact" \
          'section_intact good 1 && section_intact good 2 && section_intact good 5 && section_intact good 6 && section_intact good 7'
    check "the finish request was answered" 'jq -e ".sessions[0].finished" "$work/report.json" > /dev/null'
    tidy
}

scenario_no_user_rule()
{
    scenario=no-user-rule
    grant_to_user no
    local up=0
    gadget_start && plugged_and_handled || up=$?
    check "the device is plugged in and its node is root's alone ($(node_access))" \
          '[ $up = 0 ] && [ "$(node_access)" = "0:0 600" ]'
    devices_as_user
    check "zequpd devices, run by the desktop user, lists the device as denied (not still pending), with the fix (status $devices_status)" \
          '[ "$devices_status" = 0 ] && jq -e ".devices | length == 1 and .[0].readWrite == false and .[0].access == \"denied\" and (.[0].problem | type == \"string\")" "$work/devices.json" > /dev/null'
    "${app_as[@]}" "$zequpd" devices > "$work/devices.txt" 2>&1
    check "its plain listing says read/write: no and gives the udev rule's commands" \
          'grep -q "read/write: no" "$work/devices.txt" && grep -q "70-zeq470.rules" "$work/devices.txt"'
    app_start good
    check "the language screen shows first" 'wait_screen language 30'
    click_right
    check "OK shows the no-access screen (the not-connected layout, its own message)" \
          'wait_screen no-access 30 && matches_ref no-access'
    check "the program says on standard error that the user may not open the device" \
          'grep -q "may not open" "$work/app/first-stderr.log"'
    grant_to_user yes
    gadget_command unplug
    gadget_wait_line unplugged 1 20
    gadget_command plug
    check "with the rule back, plugging the device in again shows the ready screen" \
          'wait_screen ready 30 && matches_ref ready'
    click_left
    check "Close ends the program promptly" 'app_ended 5 && [ "$app_status" = 0 ]'
    check "the device received no packet" \
          'gadget_stop && jq -e "(.packets | length) == 0" "$work/report.json" > /dev/null'
    tidy
}

# The package installed, the device plugged in and granted: zequpd from /usr/bin as the desktop
# user, then the updater started from its desktop entry; the launcher judges the window and the
# screen after OK, and ends the program.
scenario_from_entry()
{
    scenario=from-entry
    local up=0 status=0 installed=0
    gadget_start && plugged_and_handled || up=$?
    check "the device is plugged in" '[ $up = 0 ]'
    "$vm_scripts/install-package.sh" "$package" > "$work/install.log" 2>&1 || installed=$?
    check "dpkg installs the package (status $installed)" '[ $installed = 0 ] && [ -x /usr/bin/zequpd ]'
    [ $installed = 0 ] || sed 's/^/    /' "$work/install.log"
    devices_status=0
    "${app_as[@]}" sh -c 'command -v zequpd && exec zequpd devices --json' > "$work/devices.json" 2> "$work/devices-errors.log" \
        || devices_status=$?
    check "the desktop user's zequpd is /usr/bin/zequpd, and zequpd devices lists the device as one it may read and write (status $devices_status)" \
          '[ "$devices_status" = 0 ] && [ "$(head -1 "$work/devices.json")" = /usr/bin/zequpd ] && tail -n +2 "$work/devices.json" | jq -e ".devices | length == 1 and .[0].readWrite == true and .[0].version == \"1.02\"" > /dev/null'
    "${app_as[@]}" bash "$here/../../desktop/launch_from_entry.sh" --expect ready --existing-display / \
        > "$work/from-entry.log" 2>&1 || status=$?
    sed 's/^/    /' "$work/from-entry.log"
    check "started from its desktop entry, the updater reaches the ready screen (status $status)" '[ $status = 0 ]'
    check "the device received no packet" \
          'gadget_stop && jq -e "(.packets | length) == 0" "$work/report.json" > /dev/null'
    tidy
}

# The signed release installed over the first package, its programs run by the desktop user.
scenario_signed_release()
{
    scenario=signed-release
    local up=0 installed=0 status=0 dir=/usr/lib/zeq-updater
    gadget_start && plugged_and_handled || up=$?
    check "the device is plugged in" '[ $up = 0 ]'
    "$vm_scripts/install-package.sh" "$signed_package" > "$work/install.log" 2>&1 || installed=$?
    check "dpkg installs the signed release (status $installed), its signature beside the update file" \
          '[ $installed = 0 ] && [ -f $dir/ZEQ470UP.upd.minisig ]'
    [ $installed = 0 ] || sed 's/^/    /' "$work/install.log"
    "${app_as[@]}" /usr/bin/zequpd inspect "$dir/ZEQ470UP.upd" > "$work/inspect.log" 2>&1
    "${app_as[@]}" /usr/bin/zequpd inspect --json "$dir/ZEQ470UP.upd" > "$work/signed.json" 2>/dev/null
    check "the desktop user's zequpd verifies the installed file's signature ($(grep "^signature" "$work/inspect.log"))" \
          'grep -q "^signature: verified, key [0-9A-F]*$" "$work/inspect.log"'
    app_launch "$dir/ZEQUpdateProgram"
    ready_from_start
    update_completes
    check "the device accepted the signed file, every section byte-exact" \
          'jq -e ".accepted" "$work/report.json" > /dev/null && sections_intact "$work/signed.json" 0'

    # Another valid file in its place: only the signature tells them apart.
    cp "$prepared/good.upd" "$dir/ZEQ470UP.upd"
    up=0
    gadget_start && plugged_and_handled || up=$?
    check "the device is plugged in again" '[ $up = 0 ]'
    "${app_as[@]}" /usr/bin/zequpd flash --yes "$dir/ZEQ470UP.upd" > "$work/flash.log" 2>&1 || status=$?
    check "zequpd flash refuses the file the key did not sign, with status 3 (status $status)" \
          '[ $status = 3 ] && grep -q "no signature from a trusted key" "$work/flash.log"'
    app_launch "$dir/ZEQUpdateProgram"
    check "the language screen shows first" 'wait_screen language $first_screen_seconds'
    click_right
    check "OK shows the update-file error screen" \
          'wait_screen update-file-error $next_screen_seconds && matches_ref update-file-error'
    check "the program says once on standard error that no trusted key signed the file" \
          '[ "$(grep -c "ZEQ470UP.upd: no signature from a trusted key (ZEQ470UP.upd.minisig: " "$work/app/first-stderr.log")" = 1 ]'
    click_right
    check "OK ends the program promptly" 'app_ended $quit_seconds && [ "$app_status" = 0 ]'
    check "the device received no packet" \
          'gadget_stop && jq -e "(.packets | length) == 0" "$work/report.json" > /dev/null'
    tidy
}

#==============================================================================

e2e_begin
booted=$(date +%s)
"$vm_scripts/start-udevd.sh" "$here/../../../packaging/udev/70-zeq470.rules" \
    || { echo "FAILED: the udev daemon did not start"; exit 1; }
grant_to_user yes
echo "    (udev daemon: $(( $(date +%s) - booted )) s)"

timed scenario_present_at_start
timed scenario_plugged_later
timed scenario_replug_section
timed scenario_no_user_rule
[ -z "$package" ] || timed scenario_from_entry
[ -z "$signed_package" ] || timed scenario_signed_release
batch_end
