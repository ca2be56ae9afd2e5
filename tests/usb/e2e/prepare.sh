#!/usr/bin/env bash
# prepare.sh OUTDIR GALLERY ZEQUPD
# On the host, before the VM batches: the English reference screens (OUTDIR/ref/en-*.png, drawn by
# the gallery; the ready screen shows device 1.02 and file 1.23), a valid update file of version
# 1.23 (OUTDIR/good.upd, and a larger OUTDIR/big.upd; sections of assorted lengths: empty, one byte, whole and partial blocks)
# and the same file with one data byte changed (OUTDIR/corrupt.upd, whose section CRC no longer
# matches).
set -euo pipefail
out=$1
gallery=$2
zequpd=$3
here=$(cd "$(dirname "$0")" && pwd)

rm -rf "$out"
mkdir -p "$out"

# The open language list needs a display; the other screens are drawn offscreen.
source "$here/../../support/x11/session.sh"
source "$here/../../showcase/screen_judge.sh"
x11_start
judge_references "$gallery" "$out/ref" language not-connected no-access in-use ready complete error update-file-error \
    || { echo "the gallery did not draw every English reference:"; cat "$out/ref.log"; exit 1; }

# A small file for the fault scenarios; a larger one whose transfer lasts long enough under
# emulation for the updating screen to be seen.
"$here/make_update.sh" "$zequpd" "$out" good 16000 0 24001 1 8192 1025 9000
"$here/make_update.sh" "$zequpd" "$out" big 80000 0 120001 1 65536 1025 90000

cp "$out/good.upd" "$out/corrupt.upd"
size=$(stat -c %s "$out/corrupt.upd")
printf '\x5a' | dd of="$out/corrupt.upd" bs=1 seek=$((size / 2)) conv=notrunc status=none
if "$zequpd" inspect "$out/corrupt.upd" > /dev/null 2>&1; then
    echo "the corrupt update file still passes validation"
    exit 1
fi
echo "prepared: references, good.upd ($size bytes), corrupt.upd"
