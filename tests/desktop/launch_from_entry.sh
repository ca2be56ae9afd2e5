#!/usr/bin/env bash
# Starts the installed updater the way a desktop menu does and checks what appears: the menu finds
# the desktop entry by its ID in the data folders (XDG_DATA_DIRS), GLib's launcher (gio launch)
# runs the entry's Exec with PATH leading to the package's usr/bin, and the window must show with
# the entry's StartupWMClass, the English title, and the package's program behind it. OK on the
# language screen must then lead to the expected screen, which shows whether the program found
# the update file the package put beside it.
#
# Usage: launch_from_entry.sh [--expect SCREEN] [--references DIR | --gallery PROGRAM]
#                             [--existing-display] ROOT
#   ROOT                 the installed package: a folder holding usr/share/applications,
#                        usr/bin and usr/lib/zeq-updater (an unpacked .deb, or / for an installed
#                        one), or a .deb file, unpacked into a temporary folder (dpkg-deb -x)
#   --expect SCREEN      the screen after OK: not-connected (the default: no device attached, and
#                        the update file found, so not the update-file error), or ready (a device
#                        attached, e.g. the USB gadget in the VM tier)
#   --references DIR     the gallery's English renderings (zeq_gallery DIR); not-connected is told
#                        from the update-file error by them
#   --gallery PROGRAM    zeq_gallery, to draw those renderings into a temporary folder
#   --existing-display   use the X server in $DISPLAY (its window manager running) instead of
#                        starting Xvfb and openbox (tests/support/x11/session.sh)
# Exit status 0 when every check passed. The program is ended at the end.
#
# Sourced (. launch_from_entry.sh), only the functions below are defined; the core is
#   entry_launch ROOT ID        launches the entry ID from ROOT as a menu would
#   entry_wait_window ROOT ID   prints the id of the window whose class is the entry's
#                               StartupWMClass (waits up to 20 s)
desktop_tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$desktop_tests/../support/x11/session.sh"
source "$desktop_tests/../showcase/screen_judge.sh"

# The ID of the updater's desktop entry, icon and metainfo.
entry_id=org.zeq_updater.updater

# entry_find ID: the first applications/ID.desktop in the data folders of XDG_DATA_DIRS.
entry_find()
{
    local dir
    local IFS=:
    for dir in ${XDG_DATA_DIRS:-/usr/local/share:/usr/share}; do
        [ -f "$dir/applications/$1.desktop" ] && { echo "$dir/applications/$1.desktop"; return 0; }
    done
    return 1
}

# entry_key FILE KEY: the value of KEY in FILE's [Desktop Entry] group.
entry_key()
{
    awk -v key="$2" '
        /^\[/ { group = $0 }
        group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}

# entry_environment ROOT: the environment a session with ROOT's package installed has: its data
# folder first in XDG_DATA_DIRS and its usr/bin first in PATH. English, for the title and screens.
entry_environment()
{
    local root=${1%/}
    export XDG_DATA_DIRS="$root/usr/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
    export PATH="$root/usr/bin:$PATH"
    unset LC_ALL LC_MESSAGES
    export LANG=en_US.UTF-8 LANGUAGE=en
}

# entry_launch ROOT ID: launches the entry ID found through ROOT's data folder, as a menu does.
entry_launch()
{
    local entry
    (
        entry_environment "$1"
        entry=$(entry_find "$2") || { echo "no desktop entry $2 in $XDG_DATA_DIRS" >&2; exit 1; }
        cd / && gio launch "$entry"
    )
}

# entry_wait_window ROOT ID: the id of the entry's window, found by its StartupWMClass.
entry_wait_window()
{
    local class
    class=$(entry_key "${1%/}/usr/share/applications/$2.desktop" StartupWMClass)
    [ -n "$class" ] || { echo "the entry $2 names no StartupWMClass" >&2; return 1; }
    x11_wait_window "$class" 20
}

# entry_program_pids ROOT: the processes running ROOT's program (however they were started).
entry_program_pids()
{
    local program exe pid
    program=$(readlink -f "${1%/}/usr/lib/zeq-updater/ZEQUpdateProgram")
    for exe in /proc/[0-9]*/exe; do
        [ "$(readlink "$exe" 2>/dev/null)" = "$program" ] || continue
        pid=${exe#/proc/}
        echo "${pid%/exe}"
    done
}

[ "${BASH_SOURCE[0]}" = "$0" ] || return 0
set -uo pipefail

expect=not-connected
references=""
gallery=""
existing_display=no
while [ $# -gt 1 ]; do
    case $1 in
        --expect) expect=$2; shift 2 ;;
        --references) references=$2; shift 2 ;;
        --gallery) gallery=$2; shift 2 ;;
        --existing-display) existing_display=yes; shift ;;
        *) echo "launch_from_entry.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ $# = 1 ] || { sed -n '9,22p' "$0" >&2; exit 2; }
root=$1
case $expect in
    not-connected) [ -n "$references$gallery" ] || { echo "--expect not-connected needs --references or --gallery" >&2; exit 2; } ;;
    ready) ;;
    *) echo "launch_from_entry.sh: --expect takes not-connected or ready" >&2; exit 2 ;;
esac

new_work_folder
# The program started from the entry is no child of this script: it is found by its executable.
root_started=""
end_started_program()
{
    local pid
    if [ -n "$root_started" ]; then
        for pid in $(entry_program_pids "$root"); do kill "$pid" 2>/dev/null; done
    fi
}
at_exit end_started_program

if [ -f "$root" ]; then
    dpkg-deb -x "$root" "$work/root" || { echo "FAILED: cannot unpack $root"; exit 1; }
    root=$work/root
fi
root=$(cd "$root" && pwd -P)
root=${root%/}   # "/" becomes "": paths below are "$root/usr/..."

if [ "$existing_display" = yes ]; then
    [ -n "${DISPLAY:-}" ] || { echo "--existing-display needs DISPLAY" >&2; exit 2; }
else
    x11_start || exit 1
fi

if [ -n "$gallery" ] && [ -z "$references" ]; then
    references=$work/references
    judge_references "$gallery" "$references" || true
fi

[ -z "$(entry_program_pids "$root")" ] || { echo "FAILED: $root's program already runs"; exit 1; }
root_started=yes
check "the entry launches through the data folders and PATH" 'entry_launch "$root" "$entry_id" >"$work/launch.log" 2>&1'
window=$(entry_wait_window "$root" "$entry_id")
check "a window of the entry's StartupWMClass appears" '[ -n "$window" ]'
[ -n "$window" ] || { cat "$work/launch.log"; check_summary; exit 1; }
program_pid=$(xdotool getwindowpid "$window" 2>/dev/null)

class=$(entry_key "$root/usr/share/applications/$entry_id.desktop" StartupWMClass)
wm_class=$(xprop -id "$window" WM_CLASS | sed 's/^[^=]*= //')
check "WM_CLASS is \"$class\", \"$class\" (got $wm_class)" '[ "$wm_class" = "\"$class\", \"$class\"" ]'
title=$(xprop -id "$window" WM_NAME | sed 's/^[^=]*= //')
check "the title is the English \"Updater Program\" (got $title)" '[ "$title" = "\"Updater Program\"" ]'
check "the window belongs to the package's program ($(readlink "/proc/$program_pid/exe" 2>/dev/null))" \
      '[ "$(readlink -f "/proc/$program_pid/exe")" = "$root/usr/lib/zeq-updater/ZEQUpdateProgram" ]'

screen=$(judge_after_ok "$window" "$work/after-ok.png")
case $expect in
    ready)
        check "OK leads to the ready screen (got $screen)" '[ "$screen" = ready ]'
        ;;
    not-connected)
        check "the gallery's references are there" '[ -s "$references/en-not-connected.png" ] && [ -s "$references/en-update-file-error.png" ]'
        check "OK leads to the not-connected screen: the update file was found ($(judge_differs "$work/after-ok.png" "$references/en-not-connected.png") pixels differ)" \
              'judge_near "$work/after-ok.png" "$references/en-not-connected.png" && ! judge_near "$work/after-ok.png" "$references/en-update-file-error.png"'
        ;;
esac

check_summary
