#!/usr/bin/env bash
# The .deb's maintainer scripts as dpkg runs them, installing into a root folder of its own
# (dpkg --root, scripts run outside a chroot with DPKG_ROOT set, as Debian's tools for building
# root folders do; the package's dependencies are not there and are not needed):
#   - installing into another root leaves the running system's udev alone (a stand-in udevadm
#     first on PATH records any call);
#   - a purge takes away the update file and signature a user put beside the program, and the
#     folder, with no warning from dpkg; nothing is left of the package;
#   - a removal keeps the user's update file (dpkg says the folder is not empty); a purge then
#     takes the update file away but keeps any other file of the user's, and so the folder.
# Usage: deb_maintainer_scripts.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")

source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder

(cd "$build" && cpack -G DEB -B "$work/packages") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; echo "FAILED: cpack"; exit 1; }
deb=$(ls "$work"/packages/*.deb | head -1)
package=$(dpkg-deb -f "$deb" Package)

stand_ins=$work/stand-ins
mkdir -p "$stand_ins"
printf '#!/bin/sh\necho "$*" >>"%s/udevadm-calls"\n' "$work" >"$stand_ins/udevadm"
chmod +x "$stand_ins/udevadm"

# new_root NAME: an empty root with an empty dpkg database, in $root.
new_root()
{
    root=$work/$1
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    : >"$root/var/lib/dpkg/status"
}

# in_root ACTION...: dpkg in $root; its output (warnings included) appended to $root.log.
in_root()
{
    PATH=$stand_ins:$PATH dpkg --root="$root" --log=/dev/null --force-script-chrootless --force-depends \
        --force-not-root "$@" >>"$root.log" 2>&1
}

home=usr/lib/zeq-updater
new_root purge
check "dpkg installs the package into a root of its own" 'in_root -i "$deb" && [ -x "$root/$home/ZEQUpdateProgram" ]'
check "... and leaves the running system's udev alone" '[ ! -e "$work/udevadm-calls" ]'
echo "a user's update file" >"$root/$home/ZEQ470UP.upd"
echo "its signature" >"$root/$home/ZEQ470UP.upd.minisig"
: >"$root.log"
check "a purge after a user put an update file and its signature beside the program" 'in_root --purge "$package"'
check "... takes them and the folder away, with no warning (dpkg said: $(tr '\n' ' ' <"$root.log"))" \
      '[ ! -e "$root/$home" ] && ! grep -qi "warning" "$root.log"'
left=$(cd "$root" && find . -path ./var -prune -o ! -type d -print)
check "... and nothing of the package is left${left:+ (left: $left)}" '[ -z "$left" ]'

new_root remove
in_root -i "$deb"
echo "a user's update file" >"$root/$home/ZEQ470UP.upd"
echo "a user's notes" >"$root/$home/notes.txt"
check "a removal keeps the user's update file" 'in_root --remove "$package" && [ -f "$root/$home/ZEQ470UP.upd" ]'
check "a purge then takes the update file away and keeps the user's other file, and so the folder" \
      'in_root --purge "$package" && [ ! -e "$root/$home/ZEQ470UP.upd" ] && [ -f "$root/$home/notes.txt" ]'

check_summary
