#!/usr/bin/env bash
# The desktop files in the build's packages. cpack makes the tarball and the .deb; their listings
# (tar -t, dpkg-deb -c) must hold the entry, the icon at every size and as SVG, the metainfo, and,
# when the build names ZEQ_RELEASE_UPDATE_FILE, the update file beside the program. In the .deb
# the command /usr/bin/zeq-updater is a relative link that reaches the program wherever the
# package is unpacked, and each PNG has its size. The tarball's install-desktop.sh, run from a
# folder with awkward characters in its path, adds an entry to the user's data folder that GLib
# launches (a stand-in program records its start), and --uninstall takes everything away again.
# Usage: package_contents.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
id=org.zeq_updater.updater
sizes=(16 22 24 32 48 64 128 256)

source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder

# has LIST LINE-PATTERN: the listing has a line ending with the pattern.
has() { grep -q -- " $2\$" "$1"; }

# png_size FILE: "WIDTHxHEIGHT" from the PNG header.
png_size()
{
    [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || return 1
    local w h
    read -r w h < <(od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')
    echo "${w}x${h}"
}

(cd "$build" && cpack -G "TGZ;DEB" -B "$work/packages") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; echo "FAILED: cpack"; exit 1; }
tarball=$(ls "$work"/packages/*.tar.gz | head -1)
deb=$(ls "$work"/packages/*.deb | head -1)
top=$(basename "${tarball%.tar.gz}")
tar -tvzf "$tarball" >"$work/tar.list"
dpkg-deb -c "$deb" >"$work/deb.list"

release_file=$(sed -n 's/^ZEQ_RELEASE_UPDATE_FILE:FILEPATH=//p' "$build/CMakeCache.txt")

for layout in tar deb; do
    if [ $layout = tar ]; then share=$top/share; home=$top; else share=./usr/share; home=./opt/zeq-updater; fi
    list=$work/$layout.list
    check "$layout: the desktop entry and the metainfo" \
          'has "$list" "$share/applications/$id.desktop" && has "$list" "$share/metainfo/$id.metainfo.xml"'
    missing=""
    for size in "${sizes[@]}"; do
        has "$list" "$share/icons/hicolor/${size}x${size}/apps/$id.png" || missing+=" $size"
    done
    check "$layout: the icon at every size${missing:+ (missing:$missing)} and as SVG" \
          '[ -z "$missing" ] && has "$list" "$share/icons/hicolor/scalable/apps/$id.svg"'
    if [ -n "$release_file" ]; then
        check "$layout: the release's update file beside the program" 'has "$list" "$home/ZEQ470UP.upd"'
    else
        check "$layout: no update file (this build names none)" '! grep -q "ZEQ470UP.upd" "$list"'
    fi
done
check "tar: install-desktop.sh, executable, beside the program" \
      'grep -q "^-rwxr-xr-x .* $top/install-desktop.sh$" "$work/tar.list" && has "$work/tar.list" "$top/ZEQUpdateProgram"'
check "deb: /usr/bin/zeq-updater is a relative link to the program" \
      'has "$work/deb.list" "./usr/bin/zeq-updater -> ../../opt/zeq-updater/ZEQUpdateProgram"'

# The .deb unpacked somewhere else: the command reaches the program, the files are the project's.
root=$work/root
dpkg-deb -x "$deb" "$root"
check "deb unpacked elsewhere: zeq-updater reaches its program" \
      '[ "$(readlink -f "$root/usr/bin/zeq-updater")" = "$root/opt/zeq-updater/ZEQUpdateProgram" ] && [ -x "$root/usr/bin/zeq-updater" ]'
check "deb: the entry and the metainfo are the project's" \
      'cmp -s "$root/usr/share/applications/$id.desktop" "$source_dir/packaging/desktop/$id.desktop" && cmp -s "$root/usr/share/metainfo/$id.metainfo.xml" "$source_dir/packaging/desktop/$id.metainfo.xml"'
wrong=""
for size in "${sizes[@]}"; do
    got=$(png_size "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
    [ "$got" = "${size}x${size}" ] || wrong+=" ${size}:${got:-not-a-png}"
done
check "deb: each icon is a PNG of its size${wrong:+ (wrong:$wrong)}" '[ -z "$wrong" ]'

# The tarball's install script, from a folder whose path needs quoting in an Exec key.
folder="$work/my apps/it's \"v1\" \$HOME\\x"
mkdir -p "$folder"
tar -xzf "$tarball" -C "$folder"
unpacked=$folder/$top
# A stand-in program: what GLib starts from the entry writes down how it was started.
printf '#!/bin/sh\nprintf "%%s" "$0" >"%s/started"\n' "$work" >"$unpacked/ZEQUpdateProgram"
data=$work/data
export XDG_DATA_HOME=$data HOME=$work/home
check "install-desktop.sh installs for the user" '"$unpacked/install-desktop.sh" >"$work/install.log" 2>&1'
entry=$data/applications/$id.desktop
check "... the entry, the icons and the metainfo into the user's data folder" \
      '[ -f "$entry" ] && [ -f "$data/metainfo/$id.metainfo.xml" ] && [ -f "$data/icons/hicolor/scalable/apps/$id.svg" ] && [ "$(ls "$data"/icons/hicolor/*/apps/"$id".png | wc -l)" = ${#sizes[@]} ]'
report=$(desktop-file-validate "$entry" 2>&1)
check "... an entry desktop-file-validate has no remark on${report:+: $report}" '[ -z "$report" ]'
check "... whose TryExec is the unpacked program" 'grep -qxF "TryExec=${unpacked//\\/\\\\}/ZEQUpdateProgram" "$entry"'
(cd / && env -u DISPLAY gio launch "$entry") >"$work/launch.log" 2>&1
for i in $(seq 50); do [ -s "$work/started" ] && break; sleep 0.1; done
check "... and GLib starts the unpacked program from it ($(cat "$work/started" 2>/dev/null))" \
      '[ "$(cat "$work/started" 2>/dev/null)" = "$unpacked/ZEQUpdateProgram" ]'

check "install-desktop.sh --uninstall removes every file it installed" \
      '"$unpacked/install-desktop.sh" --uninstall >"$work/uninstall.log" 2>&1 && [ -z "$(find "$data" -name "$id*")" ]'

check_summary
