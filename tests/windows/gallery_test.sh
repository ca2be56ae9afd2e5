#!/usr/bin/env bash
# The screen gallery built for Windows, under Wine on the tier's display: it ends with status 0
# (every picture written; every message of every screen in all twelve languages has its glyphs
# in the faces Windows' font lookup picks, and fits its place), and writes every screen of every
# language at the screen's size, the open language list below the window, the contact sheet and
# the report. The pictures stay in OUTDIR: the window and package tests judge screens by them.
# Usage: gallery_test.sh PATH/TO/zeq_gallery.exe WINE_RUN OUTDIR
set -euo pipefail
gallery=$1
run=$2
out=$3
source "$(dirname "$0")/desktop.sh"

rm -rf "$out"
mkdir -p "$out"
set +e
"$run" "$gallery" "$out" >"$out.log" 2>&1
status=$?
set -e
check "the gallery ends with status 0 (status $status): $(grep -A20 '^Problems' "$out.log" | head -20)" '[ $status = 0 ]'

identify -format '%f %w %h\n' "$out"/*.png >"$out.sizes" 2>/dev/null || true
size_of() { awk -v f="$1" '$1 == f { print $2, $3 }' "$out.sizes"; }

languages=(en fr de es it nl ru pt zh-hans zh-hant ko ja)
screens=(language not-connected no-access in-use ready updating complete error update-file-error)
wrong=()
for l in "${languages[@]}"; do
    for s in "${screens[@]}"; do
        [ "$(size_of "$l-$s.png")" = "406 156" ] || wrong+=("$l-$s.png")
    done
    read -r w h < <(size_of "$l-language-menu.png"; echo "0 0")
    { [ "$w" -ge 406 ] && [ "$h" -gt 156 ]; } || wrong+=("$l-language-menu.png")
done
check "all $(( ${#languages[@]} * (${#screens[@]} + 1) )) pictures at their sizes (wrong or missing: ${wrong[*]:-none})" '[ ${#wrong[@]} = 0 ]'
check "the contact sheet is written" '[ -s "$out/contact-sheet.png" ]'
check "the report lists no problem" 'grep -q "^Problems (0):" "$out/report.txt"'
check_summary
