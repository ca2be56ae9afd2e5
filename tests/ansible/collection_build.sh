#!/usr/bin/env bash
# collection_build.sh SOURCE_DIR OUT_DIR PROJECT_VERSION: the collection as an administrator gets
# it. Its version is the project's (galaxy.yml against project() in CMakeLists.txt);
# `ansible-galaxy collection build` makes OUT_DIR/zeq-firmware-VERSION.tar.gz with the modules,
# plugins, playbook and README and nothing of a test run; `ansible-galaxy collection install
# --offline` installs it into OUT_DIR/collections (made anew), where ansible-doc renders every
# plugin's documentation and lists them.
set -uo pipefail
source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder
source "$(dirname "$0")/ansible_lib.sh"
out=$2
version=$3

collection_copy "$1" "$work/src"
galaxy_version=$(sed -n 's/^version: *//p' "$collection/galaxy.yml")
check "galaxy.yml's version is the project's ($galaxy_version, $version)" '[ "$galaxy_version" = "$version" ]'

mkdir -p "$out"
tarball=$out/zeq-firmware-$version.tar.gz
rm -f "$tarball"
ansible-galaxy collection build "$collection" --output-path "$out" > "$work/build.log" 2>&1
check "ansible-galaxy builds $(basename "$tarball")" '[ -s "$tarball" ]' || cat "$work/build.log"
tar -tzf "$tarball" > "$work/contents" 2>/dev/null
check "the tarball holds the modules, action plugins, module_utils, filter, playbook, README and LICENSE" \
      '(for f in MANIFEST.json FILES.json README.md LICENSE plugins/modules/zeq470_firmware.py plugins/modules/zeq470_info.py plugins/action/zeq470_firmware.py plugins/action/zeq470_info.py plugins/module_utils/zeq470.py plugins/plugin_utils/zeq470_action.py plugins/filter/zeq470_report.py playbooks/fleet_update.yml; do grep -qx "$f" "$work/contents" || { echo "    missing: $f"; exit 1; }; done)'
check "and nothing a test run leaves" '! grep -Eq "(^|/)(tests/output|__pycache__)(/|$)" "$work/contents"'

rm -rf "$out/collections"
status=0
ansible-galaxy collection install --offline -p "$out/collections" "$tarball" > "$work/install.log" 2>&1 || status=$?
check "ansible-galaxy installs it offline (status $status)" \
      '[ $status = 0 ] && grep -q "zeq.firmware:$version was installed successfully" "$work/install.log"' || cat "$work/install.log"

export ANSIBLE_COLLECTIONS_PATH=$out/collections
doc() { ansible-doc "$@" > "$work/doc" 2>&1; }
check "ansible-doc renders zeq470_firmware: its options, examples and return values" \
      'doc zeq.firmware.zeq470_firmware && grep -q "^= \?update_file\|^- update_file" "$work/doc" && grep -q "allow_older" "$work/doc" && grep -q "^EXAMPLES:" "$work/doc" && grep -q "^RETURN VALUES:" "$work/doc" && grep -q "version_before" "$work/doc"'
check "ansible-doc renders zeq470_info" 'doc zeq.firmware.zeq470_info && grep -q "^RETURN VALUES:" "$work/doc" && grep -q "access" "$work/doc"'
check "ansible-doc renders the zeq470_report filter" 'doc -t filter zeq.firmware.zeq470_report && grep -q "hostvars" "$work/doc"'
check "ansible-doc lists both modules" \
      'ansible-doc -l zeq.firmware > "$work/list" 2>&1 && grep -q "^zeq.firmware.zeq470_firmware " "$work/list" && grep -q "^zeq.firmware.zeq470_info " "$work/list"'
check_summary
