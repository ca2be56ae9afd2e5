#!/bin/sh
# extract-kernel.sh IMAGE OUTPUT
#
# Writes the uncompressed ELF kernel (vmlinux) held inside a compressed boot image (bzImage) to
# OUTPUT. QEMU boots the ELF through its PVH entry point, which skips the in-guest decompression
# (about two seconds under TCG emulation).
#
# A bzImage carries its payload as one gzip, xz or zstd stream somewhere after the real-mode setup
# code. Every offset where one of those formats' magic numbers occurs is tried in turn until one
# decompresses to an ELF file.
set -eu

image=$1
output=$2
tmp="$output.tmp.$$"
trap 'rm -f "$tmp"' EXIT

is_elf()
{
    [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = "7f454c46" ]
}

# try MAGIC_AS_GREP_PATTERN DECOMPRESSOR...
try()
{
    pattern=$1
    shift
    for offset in $(LC_ALL=C grep -obUaP "$pattern" "$image" 2>/dev/null | cut -d: -f1); do
        tail -c +"$((offset + 1))" "$image" | "$@" > "$tmp" 2>/dev/null || true
        if [ -s "$tmp" ] && is_elf "$tmp"; then
            mv "$tmp" "$output"
            return 0
        fi
    done
    return 1
}

if is_elf "$image"; then
    cp "$image" "$output"
    exit 0
fi

try '\xfd\x37\x7a\x58\x5a\x00' xz -dc --single-stream && exit 0
try '\x28\xb5\x2f\xfd' zstd -dcq && exit 0
try '\x1f\x8b\x08' gzip -dc && exit 0

echo "extract-kernel.sh: no gzip, xz or zstd stream in $image decompresses to an ELF kernel" >&2
exit 1
