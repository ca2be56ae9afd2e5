#!/usr/bin/env bash
# real_zequpd_test.sh COLLECTIONS ZEQUPD: the collection's modules against this build's zequpd
# itself (not a stand-in), on this machine with no ZEQ-470 attached, through ansible's local
# connection: what they read of it is its JSON for programs as it prints it.
#   zeq470_info           no device: an empty list, not changed, not failed
#   zeq470_firmware       a check run with a valid file (made by zequpd build, version 1.23): the
#                         file's version read, no device attached, neither changed nor failed
#                         an invalid file: failed, with zequpd's reason; a missing one likewise
set -uo pipefail
collections=$(realpath "$1")
zequpd=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/shell_test.sh"
new_work_folder
source "$here/ansible_lib.sh"
ansible_python || exit 1
export ANSIBLE_COLLECTIONS_PATH=$collections ANSIBLE_LOAD_CALLBACK_PLUGINS=1 ANSIBLE_STDOUT_CALLBACK=json

# module NAME ARGS [ANSIBLE-OPTIONS...]: the module's result on localhost, as JSON, in $work/result.
module()
{
    local name=$1 args=$2
    shift 2
    timeout 120 ansible localhost -c local -e "ansible_python_interpreter=$python" -m "zeq.firmware.$name" -a "$args" "$@" \
        > "$work/out" 2> "$work/err"
    jq '.plays[0].tasks[0].hosts.localhost' "$work/out" > "$work/result" 2> /dev/null || echo '{}' > "$work/result"
}
field() { jq -r "$1" "$work/result"; }
check_failed() { echo "    --- result:"; sed 's/^/    /' "$work/result"; tail -n 5 "$work/err" | sed 's/^/    /'; }

sections=()
for k in 1 2 3 4 5 6 7; do
    head -c $((k * 100)) /dev/zero > "$work/s$k.bin"
    sections+=("$work/s$k.bin")
done
"$zequpd" build --version 123 -o "$work/ZEQ470UP.upd" "${sections[@]}" > /dev/null
echo "not an update file" > "$work/invalid.upd"

module zeq470_info "zequpd=$zequpd"
check "zeq470_info: no device attached is an empty list, neither changed nor failed" \
      '[ "$(field "[.devices, .changed, .failed // false] | tostring")" = "[[],false,false]" ]'

module zeq470_firmware "zequpd=$zequpd update_file=$work/ZEQ470UP.upd" --check
check "a check run reads the file's version, finds no device and is neither changed nor failed" \
      '[ "$(field "[.update.version, .update.version_number, .msg, .changed, .failed // false] | tostring")" = "[\"1.23\",123,\"no ZEQ-470 attached\",false,false]" ]'

module zeq470_firmware "zequpd=$zequpd update_file=$work/invalid.upd" --check
check "an invalid file fails with zequpd's reason ($(field .msg))" \
      '[ "$(field .failed)" = true ] && [ "$(field .msg)" = "$work/invalid.upd is not a valid update file: shorter than the 36-byte file header" ]'

module zeq470_firmware "zequpd=$zequpd update_file=$work/missing.upd" --check
check "a missing file fails saying it cannot be read ($(field .msg))" \
      '[ "$(field .failed)" = true ] && [[ "$(field .msg)" == "zequpd could not inspect $work/missing.upd (exit status 9): cannot read $work/missing.upd: not found" ]]'
check_summary
