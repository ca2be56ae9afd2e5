#!/usr/bin/env bash
# Runs one Windows program under Wine in a private prefix, as the build and its tests do:
#
#   WINEPREFIX=DIR tests/windows/wine-run.sh PROGRAM.exe [ARGUMENTS...]
#   WINEPREFIX=DIR tests/windows/wine-run.sh --prepare      (only makes the prefix)
#
# (<build>/wine/run sets WINEPREFIX to <build>/wine/prefix). The program's exit status is this
# script's. The prefix is this script's own folder: it must be new or empty on first use, which
# marks it as the script's (.zeq-wine-run-prefix, before Wine writes into it); a folder holding
# anything else (say a user's ~/.wine) is refused untouched. The prefix is made on first use, under
# a lock, with what the tests need:
#   - no Mono or Gecko installer prompts (mscoree and mshtml are switched off);
#   - Wine's HID bus shows the system's hidraw devices ("Enable SDL" = 0 for winebus, so the bus
#     takes devices from hidraw rather than SDL's game controllers).
# The Wine server is kept for ZEQ_WINESERVER_LINGER seconds (default 30) after the last program
# ends, so a run of many short programs does not pay its start each time; it is started with
# output nowhere (see below), so only the program's own output reaches the caller. Wine's own messages are
# off unless WINEDEBUG says otherwise. Programs see ZEQ_UNDER_WINE=1.
set -euo pipefail
# A step of this script that fails says so (set -e would end the script without a word).
trap 'echo "wine-run.sh: line $LINENO failed with status $?" >&2' ERR

: "${WINEPREFIX:?WINEPREFIX must name the prefix folder}"
export WINEPREFIX WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export ZEQ_UNDER_WINE=1

wine=$(command -v wine64 || command -v wine)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

# A prefix that has no ready mark is made again, but only in a folder this script owns: one it
# marked when it took it (a prefix it began and did not finish), or a new or empty one.
owner_mark=.zeq-wine-run-prefix
refuse_unless_ours()
{
    [ -e "$WINEPREFIX/$owner_mark" ] && return 0
    [ ! -e "$WINEPREFIX" ] && [ ! -L "$WINEPREFIX" ] && return 0
    [ -d "$WINEPREFIX" ] && [ -z "$(ls -A "$WINEPREFIX" 2>/dev/null || echo unreadable)" ] && return 0
    echo "wine-run.sh: $WINEPREFIX is not a Wine prefix this script made (it holds other files" \
         "and no $owner_mark), so it is left as it is: set WINEPREFIX to a new or empty folder" >&2
    exit 2
}

if [ ! -f "$WINEPREFIX/.zeq-ready" ]; then
    refuse_unless_ours
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [ ! -f "$WINEPREFIX/.zeq-ready" ]; then
        refuse_unless_ours
        [ ! -e "$WINEPREFIX/$owner_mark" ] || rm -rf "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        echo "Made by tests/windows/wine-run.sh, which deletes and makes this Wine prefix again." \
            >"$WINEPREFIX/$owner_mark"
        # No display while the prefix is made: wineboot then shows no window.
        DISPLAY= "$wine" wineboot --init >/dev/null 2>&1
        DISPLAY= "$wine" reg add 'HKLM\System\CurrentControlSet\Services\winebus' \
            /v 'Enable SDL' /t REG_DWORD /d 0 /f >/dev/null 2>&1
        "$wineserver" -w
        touch "$WINEPREFIX/.zeq-ready"
    fi
    exec 9>&-
fi

[ "${1:-}" = --prepare ] && exit 0
if [ -z "${DISPLAY:-}" ]; then
    echo "wine-run.sh: Windows programs need a desktop: run them on an X display (tests/windows/tier.sh starts one)" >&2
    exit 2
fi

# The first program of a Wine server starts Wine's system processes (services, device drivers, the
# desktop), which keep its standard output and error open for as long as the server lives: a
# caller reading them (CTest, test discovery) would wait that long. So a server is started here
# with a program whose output goes nowhere (or to $ZEQ_WINE_SYSTEM_LOG when set: with WINEDEBUG it
# shows what the device drivers do), before the real program runs.
if ! "$wineserver" -k0 2>/dev/null; then
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if ! "$wineserver" -k0 2>/dev/null; then
        # (Without the lock: the server and the system processes live on, and a lock they inherited
        # would be held until the server ends, keeping every other caller waiting that long.)
        # A server that is still ending may refuse the new one for a moment: then try once more,
        # and say so when there is still none rather than end without a word.
        if ! "$wineserver" -p"${ZEQ_WINESERVER_LINGER:-30}" </dev/null >/dev/null 2>&1 9>&-; then
            "$wineserver" -k0 2>/dev/null || { sleep 1; "$wineserver" -p"${ZEQ_WINESERVER_LINGER:-30}" </dev/null >/dev/null 2>&1 9>&-; } \
                || { echo "wine-run.sh: the Wine server for $WINEPREFIX did not start" >&2; exit 125; }
        fi
        "$wine" cmd.exe /c exit </dev/null >>"${ZEQ_WINE_SYSTEM_LOG:-/dev/null}" 2>&1 9>&- || true
    fi
    exec 9>&-
fi

# Even so, a program can start a Wine process that outlives it and inherits its standard output and
# error: the desktop (explorer.exe), which ends when the last program with windows ends, is started
# again by the next program that needs it, and the system processes by a program that comes while
# the server is ending. Beside other programs, that kept a test's output open, and CTest waiting,
# for as long as the others ran (a one-second test took 100 s). So when the caller reads an output
# through a pipe or a socket (and so waits for its end), the program writes it into a pipe of its
# own, and a relay (wine-run-relay.pl, byte for byte, a block at a time) copies that to the
# caller's until the program has ended: it ends when its parent (this shell, which becomes the
# program) is gone and nothing is left to read, whoever else still holds the pipe; the caller's
# end of its output comes after the relay's last write. Any other output (a file, a terminal) the
# program writes itself: a process that holds it keeps no one waiting, and all the program wrote is
# there when its exit status is. The program keeps this process: a caller's signal or kill
# reaches it, and its exit status is the caller's.
relay=$(dirname "$0")/wine-run-relay.pl
read_to_its_end() { [ -p "/proc/$$/fd/$1" ] || [ -S "/proc/$$/fd/$1" ]; }
# Named pipes (the test VM has no /dev/fd for process substitution). Opening one for writing waits
# for its relay to open it for reading, so both are open when the folder is removed.
pipes=$(mktemp -d)
exec 3>&1 4>&2
if read_to_its_end 1; then
    mkfifo "$pipes/out"
    perl "$relay" $$ <"$pipes/out" >&3 &
    exec >"$pipes/out"
fi
if read_to_its_end 2; then
    mkfifo "$pipes/err"
    perl "$relay" $$ <"$pipes/err" >&4 &
    exec 2>"$pipes/err"
fi
rm -r "$pipes"
exec "$wine" "$@" 3>&- 4>&-
