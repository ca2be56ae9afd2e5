#!/usr/bin/env bash
# Renders the screen gallery: tools/gallery/gallery.sh [BUILD_DIR [OUTDIR]]
# (defaults: build, BUILD_DIR/gallery). Builds zeq_gallery if needed. The open language list is a
# real popup window, so the gallery needs an X display with a window manager: the desktop's, or
# else a private Xvfb with openbox (packages xvfb, openbox, x11-utils, xdotool).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
out=${2:-$build/gallery}

cmake --build "$build" -j2 --target zeq_gallery
if [ -z "${DISPLAY:-}" ]; then
    source "$root/tests/support/x11/session.sh"
    x11_start
fi
"$build/bin/zeq_gallery" "$out"
echo "Pictures in $out (contact-sheet.png shows them all; report.txt lists what the checks found)."
