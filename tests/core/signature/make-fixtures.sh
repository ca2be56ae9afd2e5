#!/usr/bin/env bash
# Makes the signature tests' keys and signed files with minisign, at build time, into OUTDIR:
#
#   make-fixtures.sh MINISIGN OUTDIR
#
#   old.pub new.pub other.pub (+ .key)   three key pairs, secret keys without a password (-W): made
#                                        here for the tests, never kept in the repository
#   data.bin                             bytes to sign
#   data.bin.minisig                     "ED" (hashed) by old, trusted comment "ZEQ-470 firmware 1.23"
#   data.bin.legacy.minisig              legacy "Ed" by old
#   data.bin.new.minisig                 "ED" by new
#   data.bin.other.minisig               "ED" by other (a key no test list trusts)
#   another.bin, another.bin.minisig     other bytes, signed by old
#   empty.bin, empty.bin.minisig         no bytes, signed by old
set -euo pipefail
minisign=${1:?usage: $0 MINISIGN OUTDIR}
out=${2:?usage: $0 MINISIGN OUTDIR}

rm -rf "$out.tmp"
mkdir -p "$out.tmp"
cd "$out.tmp"

for key in old new other; do
    "$minisign" -G -W -p $key.pub -s $key.key >/dev/null
done

# Deterministic bytes: every value 0..255, then text.
for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done > data.bin
seq 1 2000 >> data.bin
printf 'another release' > another.bin
: > empty.bin

sign() { "$minisign" -S -s "$1".key -t "ZEQ-470 firmware 1.23" "${@:3}" -m "$2" >/dev/null; }
sign old data.bin
sign old data.bin -l -x data.bin.legacy.minisig
sign new data.bin -x data.bin.new.minisig
sign other data.bin -x data.bin.other.minisig
sign old another.bin
sign old empty.bin

cd ..
rm -rf "$out"
mv "$out.tmp" "$out"
