#!/usr/bin/env bash
# Adds the ZEQ-470 updater from this unpacked folder to your desktop and your terminal, for your
# user only (no root needed): the desktop entry, pointing at ZEQUpdateProgram in this folder, the
# icon, the software-centre description, the manual pages and zequpd's bash completion go into
# ${XDG_DATA_HOME:-~/.local/share}, and the commands zeq-updater and zequpd are linked into
# ~/.local/bin.
#
# Usage: ./install-desktop.sh               install (again, after moving this folder)
#        ./install-desktop.sh --system      the same, and the udev rule that lets the user at the
#                                           seat open the device, installed as root (through sudo
#                                           or pkexec, saying what it runs)
#        ./install-desktop.sh --uninstall   remove what an earlier install added for your user: its
#                                           files and links, and the folders it made, once empty
#                                           (it makes no cache: menus and icon themes keep theirs)
set -euo pipefail

id=org.zeq_updater.updater
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
data=${XDG_DATA_HOME:-$HOME/.local/share}
bin=$HOME/.local/bin
program=$here/ZEQUpdateProgram
commands=(zeq-updater zequpd)
rule=70-zeq470.rules
# The folders an install created, one a line, for --uninstall (which removes those then empty).
record=$data/zeq-updater/install-desktop.folders
made=()

usage()
{
    sed -n '2,15s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
}

# The files this script manages, relative to share/ here and to $data.
managed_files()
{
    echo "applications/$id.desktop"
    echo "metainfo/$id.metainfo.xml"
    (cd "$here/share" && ls icons/hicolor/*/apps/"$id".*)
    (cd "$here/share" && ls man/man1/*.1.gz)
    echo "bash-completion/completions/zequpd"
}

# make_folder DIR: mkdir -p DIR, noting in $made each folder it creates.
make_folder()
{
    local dir=$1 missing=()
    while [ ! -d "$dir" ]; do
        missing+=("$dir")
        dir=$(dirname "$dir")
    done
    [ ${#missing[@]} = 0 ] && return 0
    mkdir -p "$1"
    made+=("${missing[@]}")
}

# save_record: the earlier record with the folders this install made added.
save_record()
{
    make_folder "$(dirname "$record")"
    { [ -f "$record" ] && cat "$record"; [ ${#made[@]} = 0 ] || printf '%s\n' "${made[@]}"; } |
        awk 'NF && !seen[$0]++' >"$record.new"
    mv -f "$record.new" "$record"
}

# remove_made_folders: the folders installs made, deepest first, each only when empty; then the
# record (whose own folder is among them).
remove_made_folders()
{
    local folders dir
    [ -f "$record" ] || return 0
    folders=$(LC_ALL=C sort -r "$record")
    rm -f "$record"
    while IFS= read -r dir; do
        [ -n "$dir" ] && { rmdir "$dir" 2>/dev/null || true; }
    done <<<"$folders"
}

# link_commands: ~/.local/bin/COMMAND, a link to each command here. A file there that is not a
# link is someone else's and stays.
link_commands()
{
    local command
    make_folder "$bin"
    for command in "${commands[@]}"; do
        if [ -e "$bin/$command" ] && [ ! -L "$bin/$command" ]; then
            echo "install-desktop.sh: $bin/$command is not a link; left as it is" >&2
            continue
        fi
        ln -sfn "$here/$command" "$bin/$command"
    done
    case ":$PATH:" in
        *":$bin:"*) ;;
        *) echo "Add $bin to your PATH to run zeq-updater and zequpd (and read man zequpd)." ;;
    esac
}

# unlink_commands: the links link_commands made to this folder's commands.
unlink_commands()
{
    local command
    for command in "${commands[@]}"; do
        if [ -L "$bin/$command" ] && [ "$(readlink "$bin/$command")" = "$here/$command" ]; then
            rm -f "$bin/$command"
        fi
    done
}

# install_rule: the udev rule into /etc/udev/rules.d as root, udev told to apply it to the
# devices already attached. One command as root (one password), shown before it runs.
install_rule()
{
    local as_root=()
    if [ "$(id -u)" != 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            as_root=(sudo)
        elif command -v pkexec >/dev/null 2>&1; then
            as_root=(pkexec)
        else
            echo "install-desktop.sh: installing the udev rule needs root: neither sudo nor pkexec is here" >&2
            exit 1
        fi
    fi
    # (The script holds no single quote, so it is shown quoted as a shell would take it.)
    local script='install -m 644 "$1" /etc/udev/rules.d/'"$rule"' && udevadm control --reload-rules && udevadm trigger --subsystem-match=hidraw'
    local source=$here/udev/$rule
    echo "Installing the udev rule as root:"
    echo "  ${as_root[*]}${as_root[*]:+ }sh -c '$script' sh ${source@Q}"
    "${as_root[@]}" sh -c "$script" sh "$source" || { echo "install-desktop.sh: the udev rule was not installed" >&2; exit 1; }
    echo "Installed /etc/udev/rules.d/$rule: unplug the ZEQ-470 and plug it in again."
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

# Menus and icon themes notice the change: the MIME and icon caches are refreshed where they
# exist, and never made here (the entry declares no MIME type, so a folder without a MIME cache
# needs none for it; an icon cache made here would hide icons other programs add later without
# one), so --uninstall leaves no cache behind.
refresh_caches()
{
    if [ -f "$data/applications/mimeinfo.cache" ] && command -v update-desktop-database >/dev/null 2>&1; then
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
        make_folder "$(dirname "$data/$file")"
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
    link_commands
    save_record

    echo "Installed the ZEQ-470 updater in your application menu (starts $program),"
    echo "and the commands zeq-updater and zequpd in $bin."
    [ -f "$here/ZEQ470UP.upd" ] || echo "Put the update file ZEQ470UP.upd beside the program: $here/"
}

uninstall_entry()
{
    local file
    while read -r file; do
        rm -f "$data/$file"
    done < <(managed_files)
    refresh_caches
    unlink_commands
    remove_made_folders
    echo "Removed the ZEQ-470 updater from your application menu, and its commands from $bin."
}

case ${1:-} in
    "") install_entry ;;
    --system) install_entry; install_rule ;;
    --uninstall) uninstall_entry ;;
    -h | --help) usage ;;
    *) usage >&2; exit 2 ;;
esac
