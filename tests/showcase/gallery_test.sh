#!/usr/bin/env bash
# The screen gallery command under a private X session: it ends with status 0 (every picture
# written, no check failed) and writes every screen of every language as a PNG of the screen's
# size (the open language list hangs below the window, so that picture is taller), plus the
# contact sheet and the report.
# Usage: gallery_test.sh PATH/TO/zeq_gallery
set -euo pipefail
gallery=$1
source "$(dirname "$0")/../support/x11/session.sh"

passes=0
failures=0
check()
{
    if eval "$2"; then passes=$((passes + 1)); else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

work=$(mktemp -d)
trap 'x11_cleanup; rm -rf "$work"' EXIT
x11_start

set +e
"$gallery" "$work/out" >"$work/log" 2>&1
status=$?
set -e
check "the gallery ends with status 0 (status $status): $(grep -A20 '^Problems' "$work/log" | head -20)" '[ $status = 0 ]'

languages=(en fr de es it nl ru pt zh-hans zh-hant ko ja)
screens=(language not-connected ready updating complete error update-file-error)
for l in "${languages[@]}"; do
    for s in "${screens[@]}"; do
        f="$work/out/$l-$s.png"
        size=$(identify -format '%w %h' "$f" 2>/dev/null || echo missing)
        check "$l-$s.png is 406 x 156 (got $size)" '[ -s "$f" ] && [ "$size" = "406 156" ]'
    done
    f="$work/out/$l-language-menu.png"
    read -r w h < <(identify -format '%w %h\n' "$f" 2>/dev/null || echo "0 0")
    check "$l-language-menu.png shows the window and the list below it (got $w x $h)" '[ -s "$f" ] && [ "$w" -ge 406 ] && [ "$h" -gt 156 ]'
done

check "the contact sheet is written" '[ -s "$work/out/contact-sheet.png" ]'
check "the report lists no problem" 'grep -q "^Problems (0):" "$work/out/report.txt"'

echo "$passes passed, $failures failed"
[ "$failures" = 0 ]
