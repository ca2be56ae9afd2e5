#!/usr/bin/env bash
# Signs Windows files (programs, installers, MSI packages) with Authenticode, SHA-256, using
# osslsigncode, and verifies each signature before it reports the file signed. The Windows packaging
# runs it for every file it signs (cmake/PackagingWindowsSigning.cmake); a vendor can run it by hand.
#
#   scripts/windows-codesign.sh (--pkcs12 FILE | --cert FILE --key FILE) [--timestamp URL]
#                               [--ca-file FILE] [--description TEXT] FILE...
#
# --cert is the certificate in PEM or DER, with the chain up to (not including) the root;
# --key its private key; --pkcs12 both in one file. A password for the key (or the PKCS#12 file)
# comes from the environment variable ZEQ_CODESIGN_PASSWORD only: it is handed to osslsigncode
# through a pipe, never on a command line, and never printed. --timestamp names an RFC 3161 time
# stamp server (the signature then outlives the certificate). The signature is verified with
# `osslsigncode verify` against --ca-file, or the system's CA certificates when none is given.
# osslsigncode runs without a terminal, so a key that needs a password fails instead of asking.
# Each FILE is replaced only once it is signed and verified; exits non-zero at the first failure.
set -euo pipefail

usage() { echo "usage: $0 (--pkcs12 FILE | --cert FILE --key FILE) [--timestamp URL] [--ca-file FILE] [--description TEXT] FILE..." >&2; exit 2; }

credentials=()
timestamp=()
verify_ca=()
description=()
while [ $# -gt 0 ]; do
    case "$1" in
        --pkcs12) [ $# -ge 2 ] || usage; credentials+=(-pkcs12 "$2"); shift 2 ;;
        --cert) [ $# -ge 2 ] || usage; credentials+=(-certs "$2"); shift 2 ;;
        --key) [ $# -ge 2 ] || usage; credentials+=(-key "$2"); shift 2 ;;
        --timestamp) [ $# -ge 2 ] || usage; timestamp=(-ts "$2"); shift 2 ;;
        --ca-file) [ $# -ge 2 ] || usage; verify_ca=(-CAfile "$2"); shift 2 ;;
        --description) [ $# -ge 2 ] || usage; description=(-n "$2"); shift 2 ;;
        --) shift; break ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ ${#credentials[@]} -gt 0 ] && [ $# -gt 0 ] || usage
command -v osslsigncode >/dev/null || { echo "$0: osslsigncode is not installed (Debian package osslsigncode)" >&2; exit 1; }

# run_osslsigncode ARGUMENTS...: osslsigncode without a terminal (setsid), given the password
# through a pipe when there is one (printf is a shell builtin: no command line holds it).
run_osslsigncode()
{
    if [ -n "${ZEQ_CODESIGN_PASSWORD+set}" ]; then
        printf '%s\n' "$ZEQ_CODESIGN_PASSWORD" | setsid -w osslsigncode "$@" -readpass /dev/stdin
    else
        setsid -w osslsigncode "$@" </dev/null
    fi
}

# sign_one FILE: FILE signed into a temporary file beside it, verified, then moved over FILE.
sign_one()
{
    local file=$1 signed=$1.signing log
    log=$(mktemp)
    rm -f "$signed"
    if ! run_osslsigncode sign "${credentials[@]}" -h sha256 "${description[@]}" "${timestamp[@]}" \
            -in "$file" -out "$signed" >"$log" 2>&1; then
        echo "$0: osslsigncode could not sign $file:" >&2
        cat "$log" >&2
        [ -n "${ZEQ_CODESIGN_PASSWORD+set}" ] || echo "(a key with a password needs it in ZEQ_CODESIGN_PASSWORD)" >&2
        rm -f "$signed" "$log"
        return 1
    fi
    if ! osslsigncode verify "${verify_ca[@]}" -in "$signed" >"$log" 2>&1; then
        echo "$0: the signature of $file does not verify:" >&2
        cat "$log" >&2
        rm -f "$signed" "$log"
        return 1
    fi
    rm -f "$log"
    mv -f "$signed" "$file"
    echo "Signed and verified: $file"
}

for file in "$@"; do
    sign_one "$file"
done
