#!/usr/bin/env bash
# The updater's own build with ZEQ_TRUSTED_KEYS: the build reads the key files with the program's
# parser, as minisign reads them. A 56-character key line that is no Ed25519 key fails the build
# with the file's name and the reason; a missing key file fails the configuration; keys whose
# comment line has non-ASCII text or no "untrusted comment: " prefix (both of which minisign
# accepts) build, and the zequpd built with them verifies files those keys signed, and only those.
# Usage: trusted_keys_build.sh OUT SOURCE_DIR
set -uo pipefail
out=$(realpath -m "$1")
source_dir=$(realpath "$2")

source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder
rm -rf "$out"
mkdir -p "$out"

# configure DIR KEYS: the updater's project in DIR, without its tests and benchmarks.
configure()
{
    cmake -S "$source_dir" -B "$1" -DCMAKE_BUILD_TYPE=Release -DZEQ_BUILD_TESTS=OFF -DZEQ_BUILD_BENCHMARKS=OFF \
          "-DZEQ_TRUSTED_KEYS=$2" >"$1.configure.log" 2>&1
}
flat() { tr -s ' \n' ' ' <"$1"; }

for key in intl plain other; do minisign -G -W -p "$work/$key.pub" -s "$work/$key.key" >/dev/null; done
key_line() { sed -n 2p "$work/$1.pub"; }
key_id() { sed -n '1s/^untrusted comment: minisign public key //p' "$work/$1.pub"; }
intl_id=$(key_id intl)
plain_id=$(key_id plain)
printf 'untrusted comment: cl\xc3\xa9 de signature\n%s\n' "$(key_line intl)" >"$work/intl.pub"
printf 'ZEQ-470 release key\n%s\n' "$(key_line plain)" >"$work/plain.pub"
# Base64 of the right length whose second byte is not 'd' ("RW" and a third letter below Q).
printf 'untrusted comment: not a key\nRWA%s\n' "$(key_line other | cut -c4-)" >"$work/rwa.pub"

configure "$out/missing" "$work/intl.pub;$work/none.pub"
status=$?
check "a key file that is not there fails the configuration, naming it" \
      '[ $status != 0 ] && flat "$out/missing.configure.log" | grep -qF "ZEQ_TRUSTED_KEYS: no such file: $work/none.pub"'

check "a 56-character key line that is no Ed25519 key configures" 'configure "$out/rwa" "$work/intl.pub;$work/rwa.pub"'
cmake --build "$out/rwa" --target zeq_trusted_keys >"$work/rwa.build.log" 2>&1
status=$?
check "... and fails the build, naming the file and the reason" \
      '[ $status != 0 ] && grep -qF "ZEQ_TRUSTED_KEYS: not a minisign public key file: $work/rwa.pub: the key is not an Ed25519 key" "$work/rwa.build.log"'

check "keys with a non-ASCII comment and with no untrusted comment prefix configure" \
      'configure "$out/keys" "$work/intl.pub;$work/plain.pub"'
check "... and zequpd builds with them" 'cmake --build "$out/keys" --parallel 2 --target zequpd >"$work/keys.build.log" 2>&1'
zequpd=$out/keys/bin/zequpd
for k in 1 2 3 4 5 6 7; do head -c $((k * 300)) /dev/urandom >"$work/s$k.bin"; done
for signer in intl plain other; do
    "$zequpd" build --version 123 -o "$work/$signer.upd" "$work"/s{1..7}.bin >/dev/null
    minisign -S -s "$work/$signer.key" -t "ZEQ-470 firmware 1.23" -m "$work/$signer.upd" >/dev/null
done
"$zequpd" inspect "$work/intl.upd" >"$work/intl.inspect.log" 2>&1
check "its zequpd verifies a file signed by the key with the non-ASCII comment" \
      '"$zequpd" verify "$work/intl.upd" >/dev/null 2>&1 && grep -qx "signature: verified, key $intl_id" "$work/intl.inspect.log"'
"$zequpd" inspect "$work/plain.upd" >"$work/plain.inspect.log" 2>&1
check "... and one signed by the key without the prefix" \
      '"$zequpd" verify "$work/plain.upd" >/dev/null 2>&1 && grep -qx "signature: verified, key $plain_id" "$work/plain.inspect.log"'
status=0
"$zequpd" verify "$work/other.upd" >"$work/other.verify.log" 2>&1 || status=$?
check "... and refuses one signed by a key it was not built with (status $status)" \
      '[ $status = 3 ] && grep -q "not among the trusted keys" "$work/other.verify.log"'

[ "$failures" = 0 ] || tail -n 30 "$work"/*.log "$out"/*.configure.log
check_summary
