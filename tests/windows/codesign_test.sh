#!/usr/bin/env bash
# Authenticode signing of the Windows packages (cmake/PackagingWindowsSigning.cmake), with the
# throw-away CA and code-signing certificate the build made (make_codesign_certificates.sh), by the
# project's packaging around this build's program (tests/windows/package_project): with the
# PKCS#12 file and its password in ZEQ_CODESIGN_PASSWORD, the program in the zip, in the installer
# and in the MSI, the installer, the MSI and the uninstaller the installer writes (under Wine, in a
# prefix of the test's own) all pass `osslsigncode verify` against the test CA, and the password is
# in no log or cache; one byte changed in a signed program fails it; a certificate with its
# encrypted PEM key signs too, and fails without the password, saying where it goes; a build
# without a certificate says it signed nothing, and signs nothing.
# Usage: codesign_test.sh SOURCE_DIR BUILD_DIR CERTIFICATES_DIR PREFIX
set -euo pipefail
source_dir=$(realpath "$1")
build=$(realpath "$2")
certificates=$(realpath "$3")
prefix=$4
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/packages.sh"
at_exit '[ -z "${ZEQ_KEEP:-}" ] || cp -r "$work" "$ZEQ_KEEP"'

password=$(cat "$certificates/password")
# verified FILE: FILE's signature verifies against the test CA.
verified() { osslsigncode verify -CAfile "$certificates/ca.pem" -in "$1" >"$work/verify.log" 2>&1; }
# make_packages DIR: the zip, the installer and the MSI of the project in DIR, their output in
# DIR.packages.log.
make_packages()
{
    { (cd "$1" && cpack -G "ZIP;NSIS") && cmake --build "$1" --target zeq_msi; } >"$1.packages.log" 2>&1
}
# unzipped_program ZIP: the program in the zip, unpacked into $work/unzipped.
unzipped_program()
{
    rm -rf "$work/unzipped" && mkdir "$work/unzipped" && (cd "$work/unzipped" && cmake -E tar xf "$1") &&
    ls "$work"/unzipped/*/ZEQUpdateProgram.exe
}

# With the PKCS#12 file.
package_project "$work/signed" -DZEQ_CODESIGN_PKCS12="$certificates/signer.p12" -DZEQ_CODESIGN_CA_FILE="$certificates/ca.pem"
check "the configuration says it signs, and with what" \
      'grep -q "Code signing: the Windows packages and their programs are signed with $certificates/signer.p12 (SHA-256, no time stamp)" "$work/signed.log"'
check "with the password in ZEQ_CODESIGN_PASSWORD the zip, the installer and the MSI are made" \
      'ZEQ_CODESIGN_PASSWORD=$password make_packages "$work/signed"'
zip=$work/signed/ZEQUpdater-0.1.0-Windows-x86_64.zip
installer=$work/signed/ZEQUpdater-0.1.0-Windows-x86_64.exe
msi=$work/signed/ZEQUpdater-0.1.0-Windows-x86_64.msi
signed_count=$(grep -c '^Signed and verified: ' "$work/signed.packages.log" || true)
# (makensis signs the installer and the uninstaller, and has them verified, out of cpack's log.)
check "... each signature verified as it was made ($signed_count: the program in each package, the MSI)" '[ "$signed_count" = 4 ]'
program=$(unzipped_program "$zip")
check "the program in the zip verifies against the test CA" 'verified "$program"'
check "the installer verifies" 'verified "$installer"'
check "the MSI verifies" 'verified "$msi"'
mkdir "$work/extracted"
(cd "$work/extracted" && msiextract "$msi" >/dev/null)
check "the program in the MSI verifies" 'verified "$(find "$work/extracted" -name ZEQUpdateProgram.exe | head -1)"'
check "the password is in no log, cache or generated file" \
      '! grep -rqF -- "$password" "$work/signed.log" "$work/signed.packages.log" "$work/signed" 2>/dev/null'

# One byte changed in the middle of the signed program (its code, far from the signature).
cp "$program" "$work/changed.exe"
middle=$(( $(stat -c %s "$work/changed.exe") / 2 ))
byte=$(od -An -tu1 -j "$middle" -N1 "$work/changed.exe" | tr -d ' ')
printf "$(printf '\\%03o' $(( byte ^ 1 )))" | dd of="$work/changed.exe" bs=1 seek="$middle" conv=notrunc status=none
check "one byte changed in the signed program fails the verification" '! cmp -s "$program" "$work/changed.exe" && ! verified "$work/changed.exe"'

# The installer under Wine: the program it installs and the uninstaller it writes are signed.
own_prefix "$prefix"
folder="$WINEPREFIX/drive_c/Program Files/ZEQ-470 Updater"
result=$(windows_command "\"$(z_path "$installer")\" /S")
check "the signed installer installs" '[ "$(status_of "$result")" = 0 ] && [ -s "$folder/Uninstall.exe" ]'
check "... a program that verifies" 'verified "$folder/ZEQUpdateProgram.exe"'
check "... and an uninstaller that verifies (signed by !uninstfinalize when the installer was made)" 'verified "$folder/Uninstall.exe"'

# With the certificate and its encrypted key in PEM files.
package_project "$work/pem" -DZEQ_CODESIGN_CERT="$certificates/signer.pem" -DZEQ_CODESIGN_KEY="$certificates/signer-key.pem" \
    -DZEQ_CODESIGN_CA_FILE="$certificates/ca.pem"
check "a certificate with its key signs the zip's program" \
      '(cd "$work/pem" && ZEQ_CODESIGN_PASSWORD=$password cpack -G ZIP) >"$work/pem.log" 2>&1 && verified "$(unzipped_program "$work/pem/ZEQUpdater-0.1.0-Windows-x86_64.zip")"'
check "... and without the password fails, saying it goes into ZEQ_CODESIGN_PASSWORD" \
      '! (cd "$work/pem" && env -u ZEQ_CODESIGN_PASSWORD cpack -G ZIP) >"$work/pem-without.log" 2>&1 &&
       grep -q "needs it in ZEQ_CODESIGN_PASSWORD" "$work/pem-without.log"'

# Without a certificate.
package_project "$work/unsigned"
check "a build without a certificate says so when configured" 'grep -q "Code signing: no certificate" "$work/unsigned.log"'
check "... makes its packages" 'make_packages "$work/unsigned"'
check "... saying for each that it signed nothing" \
      '[ "$(grep -c "Code signing: no certificate given, so signed nothing" "$work/unsigned.packages.log")" -ge 3 ] &&
       ! grep -q "^Signed and verified" "$work/unsigned.packages.log"'
check "... and none of them, nor the program, is signed" \
      'for f in "$work"/unsigned/ZEQUpdater-0.1.0-Windows-x86_64.{exe,msi} "$(unzipped_program "$work/unsigned/ZEQUpdater-0.1.0-Windows-x86_64.zip")"; do
           ! osslsigncode extract-signature -in "$f" -out "$work/signature.der" >/dev/null 2>&1 || exit 1; rm -f "$work/signature.der"; done'

check_summary
