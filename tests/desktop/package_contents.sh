#!/usr/bin/env bash
# The desktop files and the commands in the build's packages. cpack makes the tarball and the
# .deb; their listings (tar -t, dpkg-deb -c) must hold the entry, the icon at every size and as
# SVG, the metainfo, both commands (zeq-updater and zequpd) with their manual pages and zequpd's
# completion, the accessibility module beside the program, and, when the build names ZEQ_RELEASE_UPDATE_FILE, the update file beside the
# program. In the .deb the program lives in /usr/lib/zeq-updater, the command /usr/bin/zeq-updater
# is a relative link that starts it wherever the package is unpacked, and each PNG has its size.
# The tarball's install-desktop.sh, run from a folder with awkward characters in its path, adds an
# entry to the user's data folder that GLib launches (a stand-in program records its start), links
# both commands into ~/.local/bin, and --uninstall takes everything away again (the folders it made
# too, leaving a user's own folders and caches as they were); with --system it
# installs the udev rule as root, through sudo (a stand-in records what it was asked to run),
# saying what it runs.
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
    if [ $layout = tar ]; then
        share=$top/share; home=$top; bin=$top
    else
        share=./usr/share; home=./usr/lib/zeq-updater; bin=./usr/bin
    fi
    list=$work/$layout.list
    check "$layout: the commands zeq-updater and zequpd" \
          'grep -q " $bin/zeq-updater\( -> .*\)\{0,1\}$" "$list" && grep -q "^-rwxr-xr-x .* $bin/zequpd$" "$list"'
    check "$layout: their manual pages and zequpd's bash completion" \
          'has "$list" "$share/man/man1/zeq-updater.1.gz" && has "$list" "$share/man/man1/zequpd.1.gz" && has "$list" "$share/bash-completion/completions/zequpd"'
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
check "tar: the program and zeq-updater, the command that starts it, side by side" \
      'grep -q "^-rwxr-xr-x .* $top/zeq-updater$" "$work/tar.list" && grep -q "^-rwxr-xr-x .* $top/ZEQUpdateProgram$" "$work/tar.list"'
check "tar: the accessibility module beside the program, a library (not executable)" \
      'grep -q "^-rw-r--r-- .* $top/libzeq-accessibility.so$" "$work/tar.list"'
check "deb: the program and the command it starts from in /usr/lib/zeq-updater" \
      'grep -q "^-rwxr-xr-x .* ./usr/lib/zeq-updater/ZEQUpdateProgram$" "$work/deb.list" && grep -q "^-rwxr-xr-x .* ./usr/lib/zeq-updater/zeq-updater$" "$work/deb.list"'
check "deb: the accessibility module beside the program, a library (not executable)" \
      'grep -q "^-rw-r--r-- .* ./usr/lib/zeq-updater/libzeq-accessibility.so$" "$work/deb.list"'
check "deb: /usr/bin/zeq-updater is a relative link to that command" \
      'has "$work/deb.list" "./usr/bin/zeq-updater -> ../lib/zeq-updater/zeq-updater"'
check "deb: nothing outside /usr" '! grep -v " \./usr/" "$work/deb.list" | grep -qv " \./$"'

# The .deb unpacked somewhere else: the command starts the program, the files are the project's.
root=$work/root
dpkg-deb -x "$deb" "$root"
# A stand-in program beside the real one's command: it writes down how it was started.
printf '#!/bin/sh\nprintf "%%s|%%s" "$0" "$*" >"%s/started-deb"\n' "$work" >"$root/usr/lib/zeq-updater/ZEQUpdateProgram"
(cd / && "$root/usr/bin/zeq-updater") >"$work/deb-command.log" 2>&1
check "deb unpacked elsewhere: /usr/bin/zeq-updater starts the program beside its command, with no arguments" \
      '[ "$(cat "$work/started-deb" 2>/dev/null)" = "$root/usr/lib/zeq-updater/ZEQUpdateProgram|" ]'
status=0
"$root/usr/bin/zeq-updater" --no-such-option >"$work/deb-command.log" 2>&1 || status=$?
check "... refuses an argument (status $status) and answers --version with the project's version" \
      '[ $status = 2 ] && [ "$("$root/usr/bin/zeq-updater" --version)" = "zeq-updater $(sed -n "s/^CMAKE_PROJECT_VERSION:STATIC=//p" "$build/CMakeCache.txt")" ]'
check "deb: zequpd runs from /usr/bin" '"$root/usr/bin/zequpd" --version >/dev/null'
check "deb: the entry and the metainfo are the project's" \
      'cmp -s "$root/usr/share/applications/$id.desktop" "$source_dir/packaging/desktop/$id.desktop" && cmp -s "$root/usr/share/metainfo/$id.metainfo.xml" "$build/desktop/$id.metainfo.xml"'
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
mkdir -p "$HOME"
check "install-desktop.sh installs for the user" '"$unpacked/install-desktop.sh" >"$work/install.log" 2>&1'
check "... links zeq-updater and zequpd into ~/.local/bin" \
      '[ "$(readlink "$HOME/.local/bin/zequpd")" = "$unpacked/zequpd" ] && [ "$(readlink "$HOME/.local/bin/zeq-updater")" = "$unpacked/zeq-updater" ] && "$HOME/.local/bin/zequpd" --version >/dev/null'
check "... and puts both manual pages and the completion into the user's data folder" \
      '[ -f "$data/man/man1/zequpd.1.gz" ] && [ -f "$data/man/man1/zeq-updater.1.gz" ] && [ -f "$data/bash-completion/completions/zequpd" ]'
entry=$data/applications/$id.desktop
check "... the entry, the icons and the metainfo into the user's data folder" \
      '[ -f "$entry" ] && [ -f "$data/metainfo/$id.metainfo.xml" ] && [ -f "$data/icons/hicolor/scalable/apps/$id.svg" ] && [ "$(ls "$data"/icons/hicolor/*/apps/"$id".png | wc -l)" = ${#sizes[@]} ]'
report=$(desktop-file-validate "$entry" 2>&1)
check "... an entry desktop-file-validate has no remark on${report:+: $report}" '[ -z "$report" ]'
check "... whose TryExec is the unpacked program" 'grep -qxF "TryExec=${unpacked//\\/\\\\}/ZEQUpdateProgram" "$entry"'
# (GLib's own cache goes elsewhere: the home folder is to hold only what install-desktop.sh made.)
(cd / && env -u DISPLAY XDG_CACHE_HOME="$work/cache" gio launch "$entry") >"$work/launch.log" 2>&1
for i in $(seq 50); do [ -s "$work/started" ] && break; sleep 0.1; done
check "... and GLib starts the unpacked program from it ($(cat "$work/started" 2>/dev/null))" \
      '[ "$(cat "$work/started" 2>/dev/null)" = "$unpacked/ZEQUpdateProgram" ]'

check "install-desktop.sh --uninstall takes it all away: the files, the links and the folders it made, no cache left" \
      '"$unpacked/install-desktop.sh" --uninstall >"$work/uninstall.log" 2>&1 && [ ! -e "$data" ] && [ -z "$(find "$HOME" -mindepth 1)" ]'
find "$data" "$HOME" -mindepth 1 2>/dev/null | sed 's/^/    left: /'

# A user's own folders and menu cache, there before the install: they stay, the cache refreshed.
data=$work/own-data
mkdir -p "$data/applications" "$data/icons/hicolor" "$data/man"
touch "$data/icons/hicolor/own-file"
printf '[Desktop Entry]\nType=Application\nName=Own\nExec=true\nMimeType=text/x-own;\n' >"$data/applications/own.desktop"
update-desktop-database "$data/applications"
(cd "$data" && find . | sort) >"$work/own-before.list"
export XDG_DATA_HOME=$data
"$unpacked/install-desktop.sh" >"$work/install-own.log" 2>&1
"$unpacked/install-desktop.sh" --uninstall >"$work/uninstall-own.log" 2>&1
(cd "$data" && find . | sort) >"$work/own-after.list"
check "... a user's own folders (an empty one among them), entry and MIME cache stay as they were" \
      'diff "$work/own-before.list" "$work/own-after.list" && grep -q "text/x-own=own.desktop" "$data/applications/mimeinfo.cache" && [ -z "$(find "$HOME" -mindepth 1)" ]'

# --system as a user who is not root: the rule goes in through sudo, in one command shown first.
# Stand-ins for id (a user's id) and sudo (records its arguments) keep the system as it is.
stand_ins=$work/stand-ins
mkdir -p "$stand_ins"
printf '#!/bin/sh\n[ "$1" = -u ] && echo 1000 && exit 0\nexec /usr/bin/id "$@"\n' >"$stand_ins/id"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/sudo-args"\n' "$work" >"$stand_ins/sudo"
chmod +x "$stand_ins/id" "$stand_ins/sudo"
PATH=$stand_ins:$PATH "$unpacked/install-desktop.sh" --system >"$work/system.log" 2>&1
status=$?
mapfile -t asked <"$work/sudo-args"
check "install-desktop.sh --system installs for the user (status $status) and asks sudo for one shell command" \
      '[ $status = 0 ] && [ -L "$HOME/.local/bin/zequpd" ] && [ "${asked[0]}" = sh ] && [ "${asked[1]}" = -c ] && [ "${asked[4]}" = "$unpacked/udev/70-zeq470.rules" ]'
check "... which installs the rule into /etc/udev/rules.d and has udev apply it" \
      '[[ ${asked[2]} == "install -m 644 \"\$1\" /etc/udev/rules.d/70-zeq470.rules && udevadm control --reload-rules && udevadm trigger --subsystem-match=hidraw" ]]'
check "... and it printed that command before running it" 'grep -qF "sudo sh -c" "$work/system.log" && grep -qF "udevadm trigger --subsystem-match=hidraw" "$work/system.log"'

check_summary
