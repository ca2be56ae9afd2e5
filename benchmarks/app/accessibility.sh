#!/usr/bin/env bash
# The accessibility bridge's cost: the updater's start-up to the first frame (median of RUNS, as
# startup.sh measures it, beside the bare JUCE window) and its idle CPU over IDLE_SECONDS, in a
# desktop session (tests/accessibility/atspi_session.sh) with no session bus for the program, with
# the desktop's accessibility off, with it on (the tree served), and on with a client listening to
# every event a screen reader listens to. With BEFORE=DIR, the updater of another build
# (DIR/bin/ZEQUpdateProgram, with its accessibility module when it has one: a build before a change)
# is measured too, in the same session, as the desktop's accessibility is on.
# Usage: [BEFORE=DIR] benchmarks/app/accessibility.sh BUILD_DIR [RUNS] [IDLE_SECONDS]
set -euo pipefail
build=$(realpath "$1")
runs=${2:-9}
idle_seconds=${3:-20}
here=$(dirname "$(realpath "$0")")
source "$here/../../tests/accessibility/atspi_session.sh"

# The program with its accessibility module beside it, as installed.
cp "$build/bin/ZEQUpdateProgram" "$build/bin/libzeq-accessibility.so" "$work/"
for k in 1 2 3 4 5 6 7; do head -c $((k * 3000)) /dev/urandom >"$work/s$k.bin"; done
"$build/bin/zequpd" build --version 123 -o "$work/ZEQ470UP.upd" "$work"/s{1..7}.bin >/dev/null
program=$work/ZEQUpdateProgram
before=
if [ -n "${BEFORE:-}" ]; then
    mkdir -p "$work/before"
    cp "$BEFORE/bin/ZEQUpdateProgram" "$work/ZEQ470UP.upd" "$work/before/"
    [ ! -e "$BEFORE/bin/libzeq-accessibility.so" ] || cp "$BEFORE/bin/libzeq-accessibility.so" "$work/before/"
    before=$work/before/ZEQUpdateProgram
fi
client=$here/../../tests/accessibility/atspi_client.py
switch() { atspi_bus_call org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled "variant:boolean:$1" >/dev/null; }
no_bus=(env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/no-runtime")

# CPU time of a process (user + system, seconds) from /proc.
cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{ print ($14 + $15) / hz }' "/proc/$1/stat"; }

# idle MODE COMMAND...: the program started by COMMAND, left 3 s to settle, then measured.
idle()
{
    local mode=$1
    shift
    "$@" "${measured:-$program}" >/dev/null 2>&1 &
    local pid=$!
    x11_pids+=($pid)
    x11_wait_window ZEQUpdateProgram 15 >/dev/null || { echo "idle CPU, $mode: no window showed"; stop_process "$pid"; return 0; }
    sleep 3
    local before after
    before=$(cpu_seconds "$pid")
    sleep "$idle_seconds"
    after=$(cpu_seconds "$pid")
    awk -v a="$before" -v b="$after" -v s="$idle_seconds" -v m="$mode" \
        'BEGIN { printf "idle CPU, %s: %.3f %% of one core over %d s (%.2f s CPU)\n", m, (b - a) / s * 100, s, b - a }'
    stop_process "$pid"
}

startup() # MODE COMMAND...
{
    local mode=$1
    shift
    echo "== start-up, $mode"
    "$@" "$build/bin/startup_probe" "$runs" ZEQUpdateProgram EAEAEA "${measured:-$program}" | tail -1
}

echo "== start-up, bare JUCE window"
"$build/bin/startup_probe" "$runs" BareWindow EAEAEA "$build/bin/bare_window" | tail -1
if [ -n "$before" ]; then
    measured=$before startup "BEFORE's updater" env
    measured=$before idle "BEFORE's updater" env
fi
startup "no session bus" "${no_bus[@]}"
switch false
startup "accessibility off"
switch true
startup "accessibility on (served)"

idle "no session bus" "${no_bus[@]}"
switch false
idle "accessibility off" env
switch true
idle "accessibility on (served)" env
"$atspi_python" "$client" --listen $((idle_seconds + 30)) >/dev/null 2>&1 &
listener=$!
x11_pids+=($listener)
sleep 1
idle "accessibility on, a client listening" env
stop_process "$listener"
