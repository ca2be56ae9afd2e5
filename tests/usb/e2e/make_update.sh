#!/usr/bin/env bash
# make_update.sh ZEQUPD OUTDIR NAME LENGTH1 ... LENGTH7
# Writes OUTDIR/NAME.upd, a valid update file of version 1.23 whose section K holds the first LENGTHK
# bytes of the numbers K, K+7, K+14, ... in decimal, one per line (so no two sections agree), built
# by zequpd, and its section table as
# zequpd reads it (OUTDIR/NAME.json: each section's length and CRC, which the batches compare with
# what the device received). The sections' data stay in OUTDIR/sections.
set -euo pipefail
zequpd=$1
out=$2
name=$3
shift 3
[ $# = 7 ] || { echo "make_update.sh: seven section lengths, not $#" >&2; exit 2; }

mkdir -p "$out/sections"
sections=()
for k in 1 2 3 4 5 6 7; do
    { seq "$k" 7 10000000 || true; } | head -c "${!k}" > "$out/sections/$name-$k.bin"
    sections+=("$out/sections/$name-$k.bin")
done
"$zequpd" build --version 123 -o "$out/$name.upd" "${sections[@]}"
"$zequpd" inspect --json "$out/$name.upd" > "$out/$name.json"
