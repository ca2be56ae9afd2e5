#!/usr/bin/env bash
# Installs what is missing, builds the updater and starts it with an update file beside it.
# Without a desktop session it runs on a virtual display (Xvfb) and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
packages=("${ZEQ_BUILD_PACKAGES[@]}")
[ -z "${DISPLAY:-}" ] && packages+=("${ZEQ_DISPLAY_PACKAGES[@]}")
zeq_install_packages "${packages[@]}"

build=${ZEQ_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZEQ_BUILD_TESTS=OFF -DZEQ_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j2 --target ZEQUpdateProgram zequpd

bin="$build/bin"
if [ ! -f "$bin/ZEQ470UP.upd" ]; then
    # A sample update file: seven sections of generated data, version 1.23.
    tmp=$(mktemp -d)
    for k in 1 2 3 4 5 6 7; do head -c $((k * 3000)) /dev/urandom > "$tmp/s$k.bin"; done
    "$bin/zequpd" build --version 123 -o "$bin/ZEQ470UP.upd" "$tmp"/s{1..7}.bin
    rm -rf "$tmp"
fi

if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: starting a virtual display :99 with a window manager."
    Xvfb :99 -screen 0 1024x768x24 >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    export DISPLAY=:99
    sleep 1
    openbox >/dev/null 2>&1 &
fi

"$bin/ZEQUpdateProgram"
