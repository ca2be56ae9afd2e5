#!/usr/bin/env bash
# The screen gallery command under a private X session: it ends with status 0 (every picture
# written, no check failed) and writes every screen of every language as a PNG of the screen's
# size (the open language list hangs below the window, so that picture is taller), plus the
# contact sheet and the report.
# Usage: gallery_test.sh PATH/TO/zeq_gallery
set -euo pipefail
gallery=$1
source "$(dirname "$0")/../support/x11/session.sh"
check_quiet_passes=yes   # one check per picture

new_work_folder
x11_start

set +e
"$gallery" "$work/out" >"$work/log" 2>&1
status=$?
set -e
check "the gallery ends with status 0 (status $status): $(grep -A20 '^Problems' "$work/log" | head -20)" '[ $status = 0 ]'

# Every picture's size at once: "name width height" per line.
identify -format '%f %w %h\n' "$work/out"/*.png >"$work/sizes" 2>/dev/null || true
size_of() { awk -v f="$1" '$1 == f { print $2, $3 }' "$work/sizes"; }

languages=(en fr de es it nl ru pt zh-hans zh-hant ko ja)
screens=(language not-connected no-access in-use ready updating complete error update-file-error)
for l in "${languages[@]}"; do
    for s in "${screens[@]}"; do
        f="$l-$s.png"
        size=$(size_of "$f")
        check "$f is 406 x 156 (got ${size:-nothing})" '[ -s "$work/out/$f" ] && [ "$size" = "406 156" ]'
    done
    f="$l-language-menu.png"
    read -r w h < <(size_of "$f"; echo "0 0")
    check "$f shows the window and the list below it (got $w x $h)" '[ -s "$work/out/$f" ] && [ "$w" -ge 406 ] && [ "$h" -gt 156 ]'
done

check "the contact sheet is written" '[ -s "$work/out/contact-sheet.png" ]'
check "the report lists no problem" 'grep -q "^Problems (0):" "$work/out/report.txt"'

check_summary
