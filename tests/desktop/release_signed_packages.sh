#!/usr/bin/env bash
# Release packages of a build that trusts signing keys (ZEQ_TRUSTED_KEYS), made by the project's
# packaging around the built program (tests/desktop/release_project), with keys made by minisign at
# test time: a file signed by one of the keys ends up in both packages with its signature beside
# it as ZEQ470UP.upd.minisig; a signature by another key fails the build with the reason, and so
# does cpack when the signature went bad after the build; no signature fails the configuration.
# Then a release whose programs were built trusting KEY_DIR/test.pub (the build's test key, whose
# secret key KEY_DIR/test.key signs its file): its zequpd verifies the packaged file and refuses
# one that is not signed; its .deb is left as OUT/zeq-updater.deb for the USB tier.
# Usage: release_signed_packages.sh OUT SOURCE_DIR PATH/TO/ZEQUpdateProgram PATH/TO/zequpd VERSION
#                                   KEYED/ZEQUpdateProgram KEYED/zequpd KEY_DIR
set -uo pipefail
out=$(realpath -m "$1")
source_dir=$(realpath "$2")
program=$(realpath "$3")
zequpd=$(realpath "$4")
version=$5
keyed_program=$(realpath "$6")
keyed_zequpd=$(realpath "$7")
key_dir=$(realpath "$8")

source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder
rm -rf "$out"
mkdir -p "$out"

# configure DIR FILE [PROGRAM ZEQUPD KEYS]: the release project in DIR with FILE as its update
# file, around this build's programs with the keys old and new, or around the given ones.
configure()
{
    cmake -S "$source_dir/tests/desktop/release_project" -B "$1" -DZEQ_PROGRAM="${3:-$program}" \
          -DZEQ_ZEQUPD="${4:-$zequpd}" -DZEQ_ZEQUPD_COMPLETION="$(dirname "$zequpd")/zequpd_completion" \
          -DZEQ_VERSION="$version" -DZEQ_RELEASE_UPDATE_FILE="$2" \
          "-DZEQ_TRUSTED_KEYS=${5:-$work/old.pub;$work/new.pub}" >"$1.configure.log" 2>&1
}
flat() { tr -s ' \n' ' ' <"$1"; }

for key in old new other; do minisign -G -W -p "$work/$key.pub" -s "$work/$key.key" >/dev/null; done
for k in 1 2 3 4 5 6 7; do head -c $((k * 300)) /dev/urandom >"$work/s$k.bin"; done
"$zequpd" build --version 123 -o "$work/release.upd" "$work"/s{1..7}.bin >/dev/null
minisign -S -s "$work/new.key" -t "ZEQ-470 firmware 1.23" -m "$work/release.upd" >/dev/null

check "a release signed with the second trusted key configures" 'configure "$out/signed" "$work/release.upd"'
check "... builds" 'cmake --build "$out/signed" >"$work/signed.build.log" 2>&1'
check "... and packs" '(cd "$out/signed" && cpack -G "TGZ;DEB" -B "$out/signed/packages") >"$work/signed.cpack.log" 2>&1'
mkdir "$work/tar" "$work/deb"
tar -xzf "$(ls "$out"/signed/packages/*.tar.gz | head -1)" -C "$work/tar" 2>/dev/null
dpkg-deb -x "$(ls "$out"/signed/packages/*.deb | head -1)" "$work/deb" 2>/dev/null
for unpacked in tar deb; do
    file=$(find "$work/$unpacked" -name ZEQ470UP.upd | head -1)
    check "the $unpacked package carries the signature beside the update file, byte for byte" \
          '[ -n "$file" ] && cmp -s "$file.minisig" "$work/release.upd.minisig" && cmp -s "$file" "$work/release.upd"'
done

# Signed by a key the build does not trust: the build fails with the reason.
minisign -S -s "$work/other.key" -m "$work/release.upd" -x "$work/other.minisig" >/dev/null
cp "$work/release.upd" "$work/candidate.upd"
cp "$work/other.minisig" "$work/candidate.upd.minisig"
check "a release with another key's signature configures" 'configure "$out/other" "$work/candidate.upd"'
cmake --build "$out/other" >"$work/other.build.log" 2>&1
status=$?
check "... and fails to build: not signed by a trusted key" \
      '[ $status != 0 ] && flat "$work/other.build.log" | grep -qF "not signed by a trusted key: $work/candidate.upd zequpd: candidate.upd: no signature from a trusted key (candidate.upd.minisig: signed with key"'
cp "$work/release.upd.minisig" "$work/candidate.upd.minisig"
check "once signed by a trusted key it builds" 'cmake --build "$out/other" >"$work/again.log" 2>&1'

# The signature goes bad between building and packing: cpack refuses.
cp "$work/other.minisig" "$work/candidate.upd.minisig"
(cd "$out/other" && cpack -G "TGZ;DEB" -B "$out/other/packages") >"$work/late.log" 2>&1
status=$?
check "a signature that went bad after the build fails cpack" \
      '[ $status != 0 ] && flat "$work/late.log" | grep -qF "not among the trusted keys"'
check "... and no package carries it" '! ls "$out"/other/packages/*.tar.gz "$out"/other/packages/*.deb >/dev/null 2>&1'

# No signature at all: the configuration fails, naming the missing file.
cp "$work/release.upd" "$work/unsigned.upd"
configure "$out/unsigned" "$work/unsigned.upd"
status=$?
check "an unsigned release fails the configuration, naming the signature it needs" \
      '[ $status != 0 ] && flat "$out/unsigned.configure.log" | grep -qF "no signature beside it: $work/unsigned.upd.minisig"'

# A release of programs that trust the build's test key, its file signed by that key.
mkdir "$work/keyed"
"$zequpd" build --version 123 -o "$work/keyed/release.upd" "$work"/s{1..7}.bin >/dev/null
minisign -S -s "$key_dir/test.key" -t "ZEQ-470 firmware 1.23" -m "$work/keyed/release.upd" >/dev/null
check "a release of programs built trusting the test key packs" \
      'configure "$out/keyed" "$work/keyed/release.upd" "$keyed_program" "$keyed_zequpd" "$key_dir/test.pub" &&
       cmake --build "$out/keyed" >"$work/keyed.build.log" 2>&1 &&
       (cd "$out/keyed" && cpack -G DEB -B "$out/keyed/packages") >"$work/keyed.cpack.log" 2>&1'
dpkg-deb -x "$(ls "$out"/keyed/packages/*.deb | head -1)" "$work/keyed/root" 2>/dev/null
packaged=$work/keyed/root/usr/lib/zeq-updater
"$work/keyed/root/usr/bin/zequpd" inspect "$packaged/ZEQ470UP.upd" >"$work/keyed.inspect.log" 2>&1
key_id=$(sed -n '1s/^untrusted comment: minisign public key //p' "$key_dir/test.pub")
check "its zequpd verifies the packaged file by the key it was built with" \
      'grep -qx "signature: verified, key $key_id" "$work/keyed.inspect.log" &&
       grep -qx "version: 1.23" "$work/keyed.inspect.log"'
cp "$work/keyed/release.upd" "$work/keyed/unsigned.upd"
status=0
"$work/keyed/root/usr/bin/zequpd" inspect "$work/keyed/unsigned.upd" >"$work/keyed.unsigned.log" 2>&1 || status=$?
check "... and refuses the same file without its signature (status $status)" \
      '[ $status = 3 ] && grep -q "^signature: refused" "$work/keyed.unsigned.log"'
cp "$(ls "$out"/keyed/packages/*.deb | head -1)" "$out/zeq-updater.deb"

[ "$failures" = 0 ] || tail -n 30 "$work"/*.log "$out"/*.configure.log
check_summary
