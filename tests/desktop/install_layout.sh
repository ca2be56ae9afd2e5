#!/usr/bin/env bash
# `cmake --install` as a distribution packager runs it, on this build. With prefix /usr into a
# DESTDIR it lays out exactly the files of the .deb cpack makes (paths, modes, link targets); with
# prefix /opt/zeq the same files under /opt/zeq, the command's link still leading to the installed
# program and the desktop entry's Exec naming /opt/zeq/bin/zeq-updater. Installed for real under a
# prefix whose path needs quoting in an Exec key, the entry passes desktop-file-validate and GLib
# starts the installed program from it (a stand-in records its start). The portable component
# lays out the tarball's files.
# Usage: install_layout.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
id=org.zeq_updater.updater

source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder

(cd "$build" && cpack -G "TGZ;DEB" -B "$work/packages") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; echo "FAILED: cpack"; exit 1; }
deb=$(ls "$work"/packages/*.deb | head -1)
tarball=$(ls "$work"/packages/*.tar.gz | head -1)

# listing: "MODE PATH[ -> TARGET]" of every file and link (no folders) from a tar-like listing on
# standard input (dpkg-deb -c, tar -tv), "./" and a leading folder SKIP removed.
listing()
{
    awk -v skip="$1" '$1 !~ /^d/ {
        line = $0
        for (i = 1; i <= 5; i++) sub(/^[^ ]+ +/, "", line)
        sub(/^\.\//, "", line)
        if (skip != "" && index(line, skip) == 1) line = substr(line, length(skip) + 1)
        print $1, line
    }' | LC_ALL=C sort
}

# tree_listing DIR: the same of the files and links under DIR.
tree_listing()
{
    (cd "$1" && find . ! -type d \( -type l -printf '%M %P -> %l\n' -o -printf '%M %P\n' \)) | LC_ALL=C sort
}

# install DESTDIR PREFIX [ARGS...]: cmake --install of this build.
install_into()
{
    local destdir=$1 prefix=$2
    shift 2
    DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" "$@" >>"$work/install.log" 2>&1
}

dpkg-deb -c "$deb" | listing "" >"$work/deb.list"

check "cmake --install --prefix /usr into a DESTDIR" 'install_into "$work/usr-root" /usr'
tree_listing "$work/usr-root" >"$work/usr.list"
check "... lays out exactly the .deb's files ($(wc -l <"$work/deb.list") files and links)" \
      '[ -s "$work/deb.list" ] && diff "$work/deb.list" "$work/usr.list" >"$work/usr.diff"'
sed 's/^/    /' "$work/usr.diff"
check "... and the same with --component system, the default component" \
      'install_into "$work/system-root" /usr --component system && diff -q "$work/usr.list" <(tree_listing "$work/system-root")'

check "cmake --install --prefix /opt/zeq into a DESTDIR" 'install_into "$work/opt-root" /opt/zeq'
sed 's| usr/| opt/zeq/|' "$work/deb.list" >"$work/deb-under-opt.list"
tree_listing "$work/opt-root" >"$work/opt.list"
check "... lays out the .deb's files under /opt/zeq" \
      'diff "$work/deb-under-opt.list" "$work/opt.list" >"$work/opt.diff"'
sed 's/^/    /' "$work/opt.diff"
opt=$work/opt-root/opt/zeq
check "... bin/zeq-updater leads to the installed command, which starts the program beside it" \
      '[ "$(readlink -f "$opt/bin/zeq-updater")" = "$opt/lib/zeq-updater/zeq-updater" ] && [ -x "$opt/lib/zeq-updater/ZEQUpdateProgram" ]'
exec_key=$(sed -n 's/^Exec=//p' "$opt/share/applications/$id.desktop")
check "... and the desktop entry's Exec is /opt/zeq/bin/zeq-updater (got $exec_key)" '[ "$exec_key" = /opt/zeq/bin/zeq-updater ]'

# Installed for real, under a prefix with a space and a $ in its path.
prefix="$work/my prefix/\$zeq"
check "cmake --install --prefix \"$prefix\"" 'install_into "" "$prefix"'
printf '#!/bin/sh\nprintf "%%s" "$0" >"%s/started"\n' "$work" >"$prefix/lib/zeq-updater/ZEQUpdateProgram"
entry=$prefix/share/applications/$id.desktop
report=$(desktop-file-validate "$entry" 2>&1)
check "... an entry desktop-file-validate has no remark on${report:+: $report} ($(grep '^Exec=' "$entry"))" '[ -z "$report" ]'
# (GLib's own cache goes elsewhere, as the entry's program does not need it.)
(cd / && env -u DISPLAY XDG_CACHE_HOME="$work/cache" PATH=/usr/bin:/bin gio launch "$entry") >"$work/launch.log" 2>&1
for i in $(seq 50); do [ -s "$work/started" ] && break; sleep 0.1; done
check "... from which GLib starts the installed program through bin/zeq-updater ($(cat "$work/started" 2>/dev/null))" \
      '[ "$(cat "$work/started" 2>/dev/null)" = "$prefix/lib/zeq-updater/ZEQUpdateProgram" ]'

top=$(basename "${tarball%.tar.gz}")
tar -tvzf "$tarball" | listing "$top/" >"$work/tar.list"
check "cmake --install --component portable lays out the tarball's files" \
      'install_into "" "$work/portable" --component portable && tree_listing "$work/portable" | diff "$work/tar.list" - >"$work/portable.diff"'
sed 's/^/    /' "$work/portable.diff"

check_summary
