#!/usr/bin/env bash
# ZEQUpdateProgram.exe under Wine at 192 dpi (LogPixels 192 in a prefix of its own), as on Linux
# at a desktop scale of 2: with the manifest's per-monitor DPI awareness the toolkit draws the
# screen at twice its size, 812 x 312 at the window's top-left, sharp (not the 406 x 156 picture
# stretched) and, halved, the gallery's (texts and buttons in their places); a click on the
# button's place at that size presses it.
#
# The X window is 814 x 313, not 812 x 312: the toolkit's window keeps its frame in whole logical
# pixels, rounded from the system's frame (Wine's at 192 dpi: 3 pixels at the sides and bottom,
# 1.5 logical, taken as 2), and makes the window that much larger, so the client area is 2 columns
# wider and a row taller than the content, which sits at its top-left; the toolkit leaves that
# column pair at the right and the row at the bottom unpainted. Checked here: the X window is
# larger than the content by no more than that rounding (see docs/windows.md, "What the windows tier
# proves").
# Usage: window_192dpi_test.sh PATH/TO/ZEQUpdateProgram.exe PATH/TO/wine-run.sh PREFIX GALLERY_DIR
# (PREFIX: the Wine prefix of this test, made on first use; GALLERY_DIR: the gallery's pictures of
# this build, the references for the screens.)
set -euo pipefail
program=$1
wine_run=$(realpath "$2")
export WINEPREFIX=$3
ref=$4
source "$(dirname "$0")/desktop.sh"

at_exit '[ -z "${ZEQ_KEEP:-}" ] || cp -r "$work" "$ZEQ_KEEP"'
# The prefix's own Wine server: one left from another display is ended first (tier.sh ends only
# the build's), and this one when the test ends.
stop_wine() { wineserver -k 2>/dev/null || true; }
stop_wine
at_exit stop_wine
bash "$wine_run" --prepare
bash "$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null

cp "$program" "$work/ZEQUpdateProgram.exe"
class=$(window_class "$program")
judge_window_class=$class
(cd / && exec env LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8 "$wine_run" "$work/ZEQUpdateProgram.exe" >"$work/program.log" 2>&1) &
pids+=($!)
window=$(x11_wait_window "$class" 60) || { echo "FAILED: no window appeared"; cat "$work/program.log"; exit 1; }

# shoot NAME: the window's shot; the content's place in it (812 x 312 at the top-left) in
# $work/NAME-2x.png, that halved in $work/NAME.png, and the screen it shows in $screen.
shoot()
{
    screen=unknown
    if judge_shot "$window" "$work/$1-shot.png"; then
        convert "$work/$1-shot.png" -crop 812x312+0+0 +repage "$work/$1-2x.png" &&
            judge_halve "$work/$1-2x.png" "$work/$1.png" &&
            screen=$(judge_screen "$work/$1.png" | cut -d' ' -f1)
    else
        judge_follow || true
    fi
}
# wait_for NAME SCREEN: shoots every 0.1 s until SCREEN shows, 10 s at most.
wait_for()
{
    local i
    for i in $(seq 100); do
        shoot "$1"
        [ "$screen" = "$2" ] && return 0
        sleep 0.1
    done
    return 1
}

# drawn FILE: "WIDTH HEIGHT" of the screen drawn from the shot's top-left, along the background
# of its second row and second column (the language screen has nothing else there); the client
# area the toolkit leaves unpainted beyond it is not the background's colour.
drawn()
{
    local width height
    width=$(convert "$1" -crop x1+0+1 +repage -depth 8 rgb:- | od -An -v -tu1 -w3 |
        awk '$1 == 234 && $2 == 234 && $3 == 234 { n++; next } { exit } END { print n + 0 }')
    height=$(convert "$1" -crop 1x+1+0 +repage -depth 8 rgb:- | od -An -v -tu1 -w3 |
        awk '$1 == 234 && $2 == 234 && $3 == 234 { n++; next } { exit } END { print n + 0 }')
    echo "$width $height"
}

wait_for language language || true
geometry=$(xwininfo -id "$window")
x_width=$(awk '/Width:/ {print $2}' <<<"$geometry")
x_height=$(awk '/Height:/ {print $2}' <<<"$geometry")
read -r width height < <(drawn "$work/language-shot.png")
echo "the X window is ${x_width} x ${x_height}; the screen is drawn over ${width} x ${height}"
check "the screen is drawn at twice its size, 812 x 312 from the window's top-left (got ${width} x ${height})" \
      '[ "$width" = 812 ] && [ "$height" = 312 ]'
check "the X window is the content and at most the toolkit's rounding of the frame, a pixel a side (got ${x_width} x ${x_height})" \
      '[ "$x_width" -ge 812 ] && [ "$x_width" -le 814 ] && [ "$x_height" -ge 312 ] && [ "$x_height" -le 314 ]'
check "halved, it is the gallery's English language screen ($(judge_differs_softened "$work/language.png" "$ref/en-language.png") pixels differ)" \
      '[ "$screen" = language ] && [ "$(judge_differs_softened "$work/language.png" "$ref/en-language.png")" -lt 50 ]'

# Sharp: the gallery's picture doubled (each pixel made four, or smoothly) is what a window drawn
# at 96 dpi and stretched would show; text drawn at 192 dpi differs from it along every edge.
convert "$ref/en-language.png" -sample 200% "$work/doubled.png"
convert "$ref/en-language.png" -resize 200% "$work/smoothed.png"
blocky=$(judge_differs "$work/language-2x.png" "$work/doubled.png" || true)
smooth=$(judge_differs "$work/language-2x.png" "$work/smoothed.png" || true)
check "drawn at 192 dpi, not stretched ($blocky and $smooth pixels differ from the gallery's picture doubled)" \
      '[ "$blocky" -gt 2000 ] && [ "$smooth" -gt 2000 ]'

# OK at twice its place (336, 126), with no update file beside the program: the update-file error.
xdotool mousemove --window "$window" 672 252 click 1
wait_for clicked icon-screen || true
check "a click on OK's place is OK: halved, the gallery's update-file error screen ($(judge_differs_softened "$work/clicked.png" "$ref/en-update-file-error.png") pixels differ)" \
      '[ "$screen" = icon-screen ] && [ "$(judge_differs_softened "$work/clicked.png" "$ref/en-update-file-error.png")" -lt 50 ]'

check_summary
