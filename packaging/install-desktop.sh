#!/usr/bin/env bash
# Adds the ZEQ-470 updater from this unpacked folder to your desktop's application menu, for your
# user only (no root needed): the desktop entry, pointing at ZEQUpdateProgram in this folder, the
# icon and the software-centre description go into ${XDG_DATA_HOME:-~/.local/share}.
#
# Usage: ./install-desktop.sh               install (again, after moving this folder)
#        ./install-desktop.sh --uninstall   remove what an earlier install added
set -euo pipefail

id=org.zeq_updater.updater
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
data=${XDG_DATA_HOME:-$HOME/.local/share}
program=$here/ZEQUpdateProgram

usage()
{
    sed -n '2,8s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
}

# The files this script manages, relative to share/ here and to $data.
managed_files()
{
    echo "applications/$id.desktop"
    echo "metainfo/$id.metainfo.xml"
    (cd "$here/share" && ls icons/hicolor/*/apps/"$id".*)
}

# desktop_string TEXT: TEXT escaped as a desktop entry string value.
desktop_string()
{
    local text=${1//\\/\\\\}
    printf '%s' "$text"
}

# desktop_exec PATH: PATH as the quoted program of an Exec key (quoting and escaping of the Desktop
# Entry rules: ", `, $ and \ escaped inside the quotes, then the string escaping).
desktop_exec()
{
    local arg=$1
    arg=${arg//\\/\\\\}
    arg=${arg//\"/\\\"}
    arg=${arg//\`/\\\`}
    arg=${arg//\$/\\\$}
    desktop_string "\"$arg\""
}

# Menus and icon themes notice the change: the MIME cache is refreshed, and the icon cache only
# where one exists (a cache made here would hide icons other programs add later without one).
refresh_caches()
{
    if command -v update-desktop-database >/dev/null 2>&1; then
        update-desktop-database -q "$data/applications" 2>/dev/null || true
    fi
    if [ -d "$data/icons/hicolor" ]; then
        touch "$data/icons/hicolor"
        if [ -f "$data/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null 2>&1; then
            gtk-update-icon-cache -q -t -f "$data/icons/hicolor" 2>/dev/null || true
        fi
    fi
}

install_entry()
{
    local file line
    # A line break cannot be written in an entry; a % would have to be doubled, and some menus then
    # look for the doubled name and hide the entry.
    case $program in
        *$'\n'* | *%*) echo "install-desktop.sh: move this folder to a path without % or line breaks" >&2; exit 1 ;;
    esac
    [ -x "$program" ] || { echo "install-desktop.sh: no program at $program" >&2; exit 1; }

    while read -r file; do
        mkdir -p "$(dirname "$data/$file")"
        if [ "$file" = "applications/$id.desktop" ]; then
            # The entry starts this folder's program; the menu hides it once the program is gone.
            while IFS= read -r line; do
                case $line in
                    Exec=*) printf 'Exec=%s\nTryExec=%s\n' "$(desktop_exec "$program")" "$(desktop_string "$program")" ;;
                    TryExec=*) ;;
                    *) printf '%s\n' "$line" ;;
                esac
            done <"$here/share/$file" >"$data/$file.new"
            mv -f "$data/$file.new" "$data/$file"
        else
            cp -f "$here/share/$file" "$data/$file"
        fi
    done < <(managed_files)
    chmod 644 "$data/applications/$id.desktop"
    refresh_caches

    echo "Installed the ZEQ-470 updater in your application menu (starts $program)."
    [ -f "$here/ZEQ470UP.upd" ] || echo "Put the update file ZEQ470UP.upd beside the program: $here/"
}

uninstall_entry()
{
    local file
    while read -r file; do
        rm -f "$data/$file"
    done < <(managed_files)
    refresh_caches
    echo "Removed the ZEQ-470 updater from your application menu."
}

case ${1:-} in
    "") install_entry ;;
    --uninstall) uninstall_entry ;;
    -h | --help) usage ;;
    *) usage >&2; exit 2 ;;
esac
