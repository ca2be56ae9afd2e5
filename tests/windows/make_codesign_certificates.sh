#!/usr/bin/env bash
# A throw-away certificate authority and a code-signing certificate it issued, for the signing
# tests, made with openssl when the tests are built (never kept in the tree):
#   OUT/ca.pem                 the CA's certificate (what the signatures are verified against)
#   OUT/signer.pem             the code-signing certificate (extended key usage codeSigning)
#   OUT/signer-key.pem         its private key, encrypted (PKCS#8, AES-256) with OUT/password
#   OUT/signer.p12             both in one PKCS#12 file, with the same password
#   OUT/password               that password
# Usage: make_codesign_certificates.sh OUT
set -euo pipefail
out=$1
rm -rf "$out.new"
mkdir -p "$out.new"
cd "$out.new"
umask 077
openssl rand -hex 16 >password
# quiet COMMAND...: COMMAND, its output shown only when it fails.
quiet() { local log; log=$("$@" 2>&1) || { echo "failed: $*" >&2; echo "$log" >&2; exit 1; }; }
quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout ca-key.pem -out ca.pem -days 3650 \
    -subj "/CN=ZEQ-470 updater test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
quiet openssl req -newkey rsa:2048 -nodes -keyout signer-plain.pem -out signer.csr -subj "/CN=ZEQ-470 updater test signer"
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
quiet openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 3650 \
    -extfile signer.ext -out signer.pem
quiet openssl pkcs8 -topk8 -v2 aes-256-cbc -in signer-plain.pem -out signer-key.pem -passout file:password
quiet openssl pkcs12 -export -in signer.pem -inkey signer-plain.pem -out signer.p12 -passout file:password
rm -f signer-plain.pem signer.csr signer.ext ca-key.pem ca.srl
cd ..
rm -rf "$out"
mv "$out.new" "$out"
