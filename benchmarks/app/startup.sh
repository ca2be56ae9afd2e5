#!/usr/bin/env bash
# Start-up of the updater against a bare JUCE window: time to the first frame and resident memory.
# Usage: benchmarks/app/startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(realpath "$1")
runs=${2:-15}
here=$(dirname "$(realpath "$0")")
source "$here/../../tests/support/x11/session.sh"

work=$(mktemp -d)
trap 'x11_cleanup; rm -rf "$work"' EXIT
# The program with its accessibility module beside it, as installed.
cp "$build/bin/ZEQUpdateProgram" "$build/bin/libzeq-accessibility.so" "$work/"
# Seven sections of about 1 MB in all, as a real update file is.
for k in 1 2 3 4 5 6 7; do head -c $((k * 37450)) /dev/urandom >"$work/s$k.bin"; done
"$build/bin/zequpd" build --version 123 -o "$work/ZEQ470UP.upd" "$work"/s{1..7}.bin >/dev/null

x11_start
echo "== bare JUCE window"
"$build/bin/startup_probe" "$runs" BareWindow EAEAEA "$build/bin/bare_window" | tail -1
echo "== ZEQUpdateProgram"
"$build/bin/startup_probe" "$runs" ZEQUpdateProgram EAEAEA "$work/ZEQUpdateProgram" | tail -1
