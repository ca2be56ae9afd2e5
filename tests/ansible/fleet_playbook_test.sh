#!/usr/bin/env bash
# fleet_playbook_test.sh COLLECTIONS: the collection's fleet playbook (zeq.firmware.fleet_update,
# installed under COLLECTIONS by the build test) run by ansible-playbook on three hosts of a local
# connection, each with a stand-in for zequpd (zequpd_stand_in.py: zequpd's JSON for several
# devices, over devices kept in a file, counting what each device received). Ansible's own guide
# for idempotence:
#   check run     --check --diff: the hosts with an older device report changed, the diff shows
#                 1.02 -> 1.23, zequpd flash never runs and no device receives anything
#   first run     every older device updated and verified at 1.23, the others left alone; changed
#   second run    nothing changed on any host, nothing sent (zequpd flash --if-older finds every
#                 device current)
#   a failure     one batch per host (zeq_batch=1): a device whose transfer fails fails its host
#                 with the reason while the host's other device is updated; the report table shows
#                 both; max_fail_percentage stops the rollout, so the later hosts are not started
# The package installation is left out (no zeq_deb or zeq_msi), as an administrator whose hosts
# get the package from a repository would.
set -uo pipefail
collections=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/shell_test.sh"
new_work_folder
source "$here/ansible_lib.sh"
ansible_python || exit 1
export ANSIBLE_COLLECTIONS_PATH=$collections ANSIBLE_STDOUT_CALLBACK=default ANSIBLE_HOST_KEY_CHECKING=0

hosts=(studio-1 studio-2 studio-3)

# devices HOST JSON: the host's attached devices (see zequpd_stand_in.py); calls and counts restart.
devices()
{
    echo "$2" > "$work/hosts/$1/devices.json"
    : > "$work/hosts/$1/calls.log"
}

mkdir -p "$work/files"
echo "zeq470-stand-in-update 123" > "$work/files/ZEQ470UP.upd"
echo "trusted comment: stand-in" > "$work/files/ZEQ470UP.upd.minisig"
{
    echo "[zeq470_hosts]"
    for host in "${hosts[@]}"; do
        mkdir -p "$work/hosts/$host/lib"
        printf '#!/bin/sh\nexec %q %q %q "$@"\n' "$python" "$here/zequpd_stand_in.py" "$work/hosts/$host" > "$work/hosts/$host/zequpd"
        chmod +x "$work/hosts/$host/zequpd"
        echo "$host zeq_zequpd=$work/hosts/$host/zequpd zeq_update_dir=$work/hosts/$host/lib"
    done
    echo "[zeq470_hosts:vars]"
    echo "ansible_connection=local"
    echo "ansible_python_interpreter=$python"
    echo "zeq_become=false"
} > "$work/inventory"

devices studio-1 '[{"serial": "ZEQ0001", "port": "1-1", "version": 102}, {"serial": "ZEQ0002", "port": "1-2", "version": 102}]'
devices studio-2 '[{"serial": "ZEQ0003", "port": "3-1", "version": 123}, {"serial": "ZEQ0004", "port": "3-2", "version": 105}]'
devices studio-3 '[]'

# playbook [ARGS...]: the fleet playbook (at most 300 s), its output in $work/out, status in $status.
playbook()
{
    status=0
    timeout 300 ansible-playbook -i "$work/inventory" zeq.firmware.fleet_update \
        -e "zeq_update_file=$work/files/ZEQ470UP.upd" "$@" > "$work/out" 2>&1 || status=$?
}

check_failed() { echo "    --- ansible-playbook's output:"; tail -n 60 "$work/out" | sed 's/^/    /'; }

# recap HOST: the host's line of the play recap, e.g. "ok=5 changed=2 unreachable=0 failed=0 ...".
recap() { sed -n "s/^$1 *: //p" "$work/out" | tr -s ' '; }
# versions HOST: the host's device versions after the run, e.g. "ZEQ0001=123 ZEQ0002=123".
versions() { jq -r '[.[] | "\(.serial)=\(.version)"] | join(" ")' "$work/hosts/$1/devices.json"; }
# received HOST: how many updates each device received, e.g. "ZEQ0001=1 ZEQ0002=0".
received() { jq -r '[.[] | "\(.serial)=\(.received // 0)"] | join(" ")' "$work/hosts/$1/devices.json"; }
# ran HOST COMMAND: how many times the host's zequpd ran COMMAND.
ran() { jq -r '.[0]' "$work/hosts/$1/calls.log" | grep -cx "$2"; }
# table_line TEXT: the report table has a line matching the extended regular expression TEXT.
table_line() { grep -Eq "^ *\"$1\",?\$" "$work/out"; }

#==============================================================================
playbook --check --diff
check "the check run succeeds (status $status)" '[ $status = 0 ]'
check "studio-1 and studio-2 report changed, studio-3 (no device) does not" \
      '[[ "$(recap studio-1)" == *"changed=2 "* && "$(recap studio-2)" == *"changed=2 "* && "$(recap studio-3)" == *"changed=1 "* && "$(recap studio-3)" == *"failed=0 "* ]]'
check "the diff shows studio-1's devices going from 1.02 to 1.23" \
      'grep -qx -- "-ZEQ0001 at port 1-1: 1.02" "$work/out" && grep -qx -- "+ZEQ0001 at port 1-1: 1.23" "$work/out"'
check "the report lists the devices that would be updated" \
      'table_line "studio-1 +1-1 +ZEQ0001 +1.02 +1.23 +would-update" && table_line "studio-2 +3-1 +ZEQ0003 +1.23 +1.23 +current" && table_line "studio-3 +- .* none +no ZEQ-470 attached"'
check "zequpd flash never ran, and no device received anything" \
      '[ "$(ran studio-1 flash)$(ran studio-2 flash)" = 00 ] && [ "$(received studio-1) $(received studio-2)" = "ZEQ0001=0 ZEQ0002=0 ZEQ0003=0 ZEQ0004=0" ]'
check "the update file was not put on the hosts" '[ -z "$(ls -A "$work/hosts/studio-1/lib")" ]'

#==============================================================================
playbook --diff
check "the first run succeeds (status $status)" '[ $status = 0 ]'
check "every older device is at 1.23 now, the one at 1.23 was sent nothing" \
      '[ "$(versions studio-1) $(versions studio-2)" = "ZEQ0001=123 ZEQ0002=123 ZEQ0003=123 ZEQ0004=123" ] && [ "$(received studio-1) $(received studio-2)" = "ZEQ0001=1 ZEQ0002=1 ZEQ0003=0 ZEQ0004=1" ]'
check "one zequpd flash per host, with --if-older and --verify 60" \
      '[ "$(ran studio-1 flash)$(ran studio-2 flash)$(ran studio-3 flash)" = 111 ] && grep -q "\"--if-older\", \"--verify\", \"60\"" "$work/hosts/studio-1/calls.log"'
check "the signed update file and its signature were put beside the updater" \
      '[ -f "$work/hosts/studio-1/lib/ZEQ470UP.upd" ] && [ -f "$work/hosts/studio-1/lib/ZEQ470UP.upd.minisig" ]'
check "the report shows each device's update" \
      'table_line "studio-1 +1-1 +ZEQ0001 +1.02 +1.23 +complete" && table_line "studio-2 +3-2 +ZEQ0004 +1.05 +1.23 +complete" && table_line "studio-2 +3-1 +ZEQ0003 +1.23 +1.23 +current"'

#==============================================================================
for host in "${hosts[@]}"; do : > "$work/hosts/$host/calls.log"; done
playbook
check "the second run succeeds (status $status)" '[ $status = 0 ]'
check "and changes nothing on any host" \
      '[[ "$(recap studio-1)" == *"changed=0 "* && "$(recap studio-2)" == *"changed=0 "* && "$(recap studio-3)" == *"changed=0 "* ]]'
check "nothing was sent: every device received one update in all" \
      '[ "$(received studio-1) $(received studio-2)" = "ZEQ0001=1 ZEQ0002=1 ZEQ0003=0 ZEQ0004=1" ]'
check "the report shows every device current" \
      'table_line "studio-1 +1-2 +ZEQ0002 +1.23 +1.23 +current" && table_line "studio-2 +3-2 +ZEQ0004 +1.23 +1.23 +current"'

#==============================================================================
devices studio-1 '[{"serial": "ZEQ0001", "port": "1-1", "version": 102}, {"serial": "ZEQ0002", "port": "1-2", "version": 102, "fault": "fail"}]'
devices studio-2 '[{"serial": "ZEQ0003", "port": "3-1", "version": 102}]'
devices studio-3 '[]'
playbook -e zeq_batch=1
check "a failing device fails the run (status $status)" '[ $status != 0 ] && [[ "$(recap studio-1)" == *"failed=1 "* ]]'
check "with the device's reason" \
      'grep -q "1 of 2 ZEQ-470s failed: ZEQ0002 at port 1-2: the update failed: section 3, block 3 of 24" "$work/out"'
check "while the host's other device was updated" '[ "$(versions studio-1)" = "ZEQ0001=123 ZEQ0002=102" ]'
check "the batch's report shows both" \
      'table_line "studio-1 +1-1 +ZEQ0001 +1.02 +1.23 +complete" && table_line "studio-1 +1-2 +ZEQ0002 +1.02 +- +failed +the update failed: section 3.*"'
check "max_fail_percentage stopped the rollout: the later hosts' zequpd never ran" \
      '[ ! -s "$work/hosts/studio-2/calls.log" ] && [ ! -s "$work/hosts/studio-3/calls.log" ] && [ "$(versions studio-2)" = "ZEQ0003=102" ]'
check_summary
