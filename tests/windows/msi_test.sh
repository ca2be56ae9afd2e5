#!/usr/bin/env bash
# The MSI package (cmake/PackagingWindowsMsi.cmake), made by the project's packaging around this
# build's program (tests/windows/package_project), in versions 0.1.0 and 0.1.1, and installed under
# Wine in a prefix of the test's own, as an administrator deploys it: its tables as msiinfo shows
# them; `msiexec /i ... /qn` exits with 0 and lays the files into Program Files with a Start-menu
# entry and one Add/Remove Programs entry (version, publisher, icon); the program starts from the
# installed folder; 0.1.1 upgrades 0.1.0 in place (still one entry), 0.1.0 is then refused with
# 1603 and changes nothing; `msiexec /x ... /qn` exits with 0 and leaves nothing behind. With HOST_ZEQUPD (the build machine's
# zequpd), a release MSI (0.1.0+fw1.23) replaces 0.1.0 in place, carries the update file and its
# signature beside the program, and the program installed from it finds the file. With ZEQUPD_EXE (zequpd.exe of a build that makes it),
# the command-line feature: zequpd.exe on the system PATH, left out with ADDLOCAL=Updater.
# Usage: msi_test.sh SOURCE_DIR BUILD_DIR GALLERY_DIR PREFIX [HOST_ZEQUPD [ZEQUPD_EXE]]
set -euo pipefail
source_dir=$(realpath "$1")
build=$(realpath "$2")
ref=$3
prefix=$4
host_zequpd=${5:-}
zequpd_exe=${6:-}
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/packages.sh"
at_exit '[ -z "${ZEQ_KEEP:-}" ] || cp -r "$work" "$ZEQ_KEEP"'

own_prefix "$prefix"
drive_c=$WINEPREFIX/drive_c
folder="$drive_c/Program Files/ZEQ-470 Updater"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'

zequpd_options=()
[ -n "$zequpd_exe" ] && zequpd_options=(-DZEQ_ZEQUPD="$zequpd_exe")
package_version=0.1.0 package_project "$work/old" "${zequpd_options[@]}"
package_version=0.1.1 package_project "$work/new" "${zequpd_options[@]}"
check "the packaging makes an MSI" 'cmake --build "$work/old" --target zeq_msi >"$work/old-msi.log" 2>&1'
check "... of another version too" 'cmake --build "$work/new" --target zeq_msi >"$work/new-msi.log" 2>&1'
old=$work/old/ZEQUpdater-0.1.0-Windows-x86_64.msi
new=$work/new/ZEQUpdater-0.1.1-Windows-x86_64.msi

# msiinfo's view: the tables of a per-machine 64-bit package with its upgrade rules.
tables=$(msiinfo tables "$old" 2>/dev/null | sort | tr '\n' ' ')
# property MSI NAME: the value of NAME in MSI's Property table.
property() { msiinfo export "$1" Property 2>/dev/null | tr -d '\r' | awk -F'\t' -v n="$2" '$1 == n { print $2 }'; }
check "msiinfo lists its tables: File, Component, Feature, Directory, Shortcut, Icon, Upgrade, LaunchCondition, Property" \
      'for t in File Component Feature FeatureComponents Directory Shortcut Icon Upgrade LaunchCondition Property InstallExecuteSequence; do [[ " $tables" == *" $t "* ]] || exit 1; done'
check "the summary: 64-bit, per machine, compressed ($(msiinfo suminfo "$old" 2>/dev/null | grep -E '^(Template|Word Count)' | tr '\n' ' '))" \
      'msiinfo suminfo "$old" | grep -qx "Template: x64;1033" && [ "$(property "$old" ALLUSERS)" = 1 ]'
check "its properties: name, version, publisher, icon of the Add/Remove Programs entry" \
      '[ "$(property "$old" ProductName)" = "ZEQ-470 Updater" ] && [ "$(property "$old" ProductVersion)" = 0.1.0 ] &&
       [ "$(property "$old" Manufacturer)" = "ZEQ-470 updater project" ] && [ "$(property "$old" ARPPRODUCTICON)" = ZEQUpdateProgram.ico ]'
check "both versions have one UpgradeCode and each its own ProductCode" \
      '[ "$(property "$old" UpgradeCode)" = "$(property "$new" UpgradeCode)" ] && [ -n "$(property "$old" UpgradeCode)" ] &&
       [ "$(property "$old" ProductCode)" != "$(property "$new" ProductCode)" ]'
upgrade_rows=$(msiinfo export "$new" Upgrade | tr -d '\r' | awk -F'\t' 'NR > 3 { print $2 "|" $3 "|" $5 "|" $7 }' | sort | tr '\n' ' ')
check "the upgrade table of 0.1.1 removes every version up to 0.1.1 and detects newer ones ($upgrade_rows)" \
      '[ "$upgrade_rows" = "0.1.1||2|WIX_DOWNGRADE_DETECTED |0.1.1|513|WIX_UPGRADE_DETECTED " ]'
check "... and a newer one stops the install" 'msiinfo export "$new" LaunchCondition | grep -q "^NOT WIX_DOWNGRADE_DETECTED"'
check "it installs into Program Files (64-bit)" \
      'msiinfo export "$old" Directory | tr -d "\r" | grep -qP "^INSTALLDIR\tProgramFiles64Folder\tZEQ-470 Updater$"'
files=$(msiinfo export "$old" File | tr -d '\r' | awk -F'\t' 'NR > 3 { print $3 }' | sort | tr '\n' ' ')
expected_files="LICENSE.txt README.txt ZEQUpdateProgram.exe ${zequpd_exe:+zequpd.exe }"
check "its files: $files" '[ "$files" = "$expected_files" ]'

# Install 0.1.0 as an administrator would, silently.
result=$(windows_command msiexec /i "$(z_path "$old")" /qn)
check "msiexec /i ... /qn exits with 0" '[ "$(status_of "$result")" = 0 ]'
staged=$work/old/_msi/staging
check "the files are in C:\\Program Files\\ZEQ-470 Updater, as packed" \
      'cmp -s "$folder/ZEQUpdateProgram.exe" "$staged/ZEQUpdateProgram.exe" && cmp -s "$folder/README.txt" "$staged/README.txt" && cmp -s "$folder/LICENSE.txt" "$staged/LICENSE.txt"'
# Wine's Windows Installer resolves ProgramMenuFolder to the installing user's Start menu even for
# a per-machine package (Windows takes the all-users one): the entry is looked for in both.
menu_entries() { find "$drive_c/ProgramData/Microsoft/Windows/Start Menu" "$drive_c/users" -name 'ZEQ-470 Updater.lnk' 2>/dev/null; }
check "a Start-menu entry ($(menu_entries | sed "s|$drive_c/||"))" '[ "$(menu_entries | wc -l)" = 1 ]'
entries=$(uninstall_entries)
product=$(property "$old" ProductCode)
entry=$(registry "$uninstall_key\\$product")
check "one Add/Remove Programs entry ($(tr '\n' ' ' <<<"$entries"))" '[ "$(wc -l <<<"$entries")" = 1 ] && [[ $entries == "$product|||"* ]]'
check "... with its version, publisher and folder" \
      'grep -qP "DisplayVersion\s+REG_SZ\s+0\.1\.0$" <<<"$entry" && grep -qP "Publisher\s+REG_SZ\s+ZEQ-470 updater project$" <<<"$entry" &&
       grep -qP "InstallLocation\s+REG_SZ\s+C:\\\\Program Files\\\\ZEQ-470 Updater\\\\$" <<<"$entry"'
# packed_code GUID: the ProductCode as Windows Installer's registry keys spell it.
packed_code()
{
    local hex
    hex=$(tr -d '{}-' <<<"$1")
    # The first three groups reversed; the last two byte by byte, each byte's digits swapped.
    printf '%s%s%s' "$(rev <<<"${hex:0:8}")" "$(rev <<<"${hex:8:4}")" "$(rev <<<"${hex:12:4}")"
    sed 's/\(.\)\(.\)/\2\1/g' <<<"${hex:16:16}"
}
icon=$(registry "HKLM\\Software\\Classes\\Installer\\Products\\$(packed_code "$product")" /v ProductIcon | sed -n 's/.*ProductIcon\s*REG_SZ\s*//p')
icon_file=$drive_c/${icon#C:\\}
icon_file=${icon_file//\\//}
check "... and the program's icon (${icon:-none})" '[ -n "$icon" ] && cmp -s "$icon_file" "$build/source/app/ZEQUpdateProgram-resources/ZEQUpdateProgram.ico"'
check "the program starts from the installed folder (and finds no update file there)" \
      'run_to_second_screen "$folder/ZEQUpdateProgram.exe" installed && judge_near "$work/installed.png" "$ref/en-update-file-error.png"'

# The command-line feature, where the build makes zequpd.exe. (Before the upgrade: Wine's Windows
# Installer takes the folder off the PATH but leaves its ";" there, and Wine's cmd stops looking
# along the PATH at such an empty entry; Windows takes both away.)
path_value() { registry "$environment_key" /v Path | sed -n 's/.*Path\s*REG_EXPAND_SZ\s*//p'; }
if [ -n "$zequpd_exe" ]; then
    check "zequpd.exe is installed beside the program" 'cmp -s "$folder/zequpd.exe" "$work/old/_msi/staging/zequpd.exe"'
    check "... and the folder is on the system PATH ($(path_value))" '[[ "$(path_value)" == *";C:\\Program Files\\ZEQ-470 Updater\\" ]]'
    result=$(cd / && windows_command zequpd.exe --version)
    check "zequpd --version runs from any folder through the PATH" '[ "$(status_of "$result")" = 0 ] && grep -q "zequpd" <<<"$result"'
    result=$(windows_command "\"C:\\Program Files\\ZEQ-470 Updater\\zequpd.exe\" devices --json")
    check "zequpd devices --json runs from the installed folder (no device: status 1)" '[ "$(status_of "$result")" = 1 ]'
fi

# 0.1.1 replaces 0.1.0 in place; 0.1.0 is then refused.
result=$(windows_command msiexec /i "$(z_path "$new")" /qn)
check "the newer MSI installs over the older one, exit 0" '[ "$(status_of "$result")" = 0 ]'
entries=$(uninstall_entries)
product=$(property "$new" ProductCode)
check "... in place: one entry, 0.1.1's ($(tr '\n' ' ' <<<"$entries"))" \
      '[ "$(wc -l <<<"$entries")" = 1 ] && [[ $entries == "$product|||"* ]] &&
       registry "$uninstall_key\\$product" /v DisplayVersion | grep -qP "REG_SZ\s+0\.1\.1$"'
check "... its files in the same folder" '[ "$(menu_entries | wc -l)" = 1 ] && cmp -s "$folder/ZEQUpdateProgram.exe" "$work/new/_msi/staging/ZEQUpdateProgram.exe"'
result=$(windows_command msiexec /i "$(z_path "$old")" /qn)
check "the older MSI is refused where the newer is installed: 1603 (got $(status_of "$result"))" '[ "$(status_of "$result")" = 1603 ]'
check "... and changes nothing" '[ "$(uninstall_entries)" = "$entries" ] && [ -s "$folder/ZEQUpdateProgram.exe" ]'

result=$(windows_command msiexec /x "$(z_path "$new")" /qn)
check "msiexec /x ... /qn exits with 0" '[ "$(status_of "$result")" = 0 ]'
check "... and leaves nothing behind: no folder, no Start-menu entry, no Add/Remove Programs entry" \
      '[ ! -e "$folder" ] && [ -z "$(menu_entries)" ] && [ -z "$(uninstall_entries)" ] && [ -z "$(registry "$uninstall_key\\$product")" ]'
check "... nor the product's registration" '[ -z "$(registry "HKLM\\Software\\Classes\\Installer\\Products\\$(packed_code "$product")")" ]'
check "... nor anything on the PATH" '[[ "$(path_value)" != *"ZEQ-470 Updater"* ]]'

if [ -n "$zequpd_exe" ]; then
    result=$(windows_command msiexec /i "$(z_path "$new")" ADDLOCAL=Updater /qn)
    check "ADDLOCAL=Updater installs the program without zequpd.exe and leaves the PATH alone" \
          '[ "$(status_of "$result")" = 0 ] && [ -s "$folder/ZEQUpdateProgram.exe" ] && [ ! -e "$folder/zequpd.exe" ] && [[ "$(path_value)" != *"ZEQ-470 Updater"* ]]'
    windows_command msiexec /x "$(z_path "$new")" /qn >/dev/null
else
    echo "(this build makes no zequpd.exe: the command-line feature is not in the MSI, and not tested)"
fi

# A release: the update file and its signature beside the program.
if [ -n "$host_zequpd" ]; then
    for k in 1 2 3 4 5 6 7; do head -c $((k * 300)) /dev/urandom >"$work/s$k.bin"; done
    "$host_zequpd" build --version 123 -o "$work/ZEQ470UP.upd" "$work"/s{1..7}.bin >/dev/null
    minisign -G -W -p "$work/release.pub" -s "$work/release.key" >/dev/null
    minisign -S -s "$work/release.key" -t "ZEQ-470 firmware 1.23" -m "$work/ZEQ470UP.upd" >/dev/null
    package_project "$work/release" -DZEQ_RELEASE_UPDATE_FILE="$work/ZEQ470UP.upd" -DZEQ_TRUSTED_KEYS="$work/release.pub" \
        -DZEQ_HOST_ZEQUPD="$host_zequpd"
    release=$work/release/ZEQUpdater-0.1.0+fw1.23-Windows-x86_64.msi
    check "a release MSI names the firmware it carries" 'cmake --build "$work/release" --target zeq_msi >"$work/release-msi.log" 2>&1 && [ -s "$release" ]'
    check "... as the fourth number of its version ($(property "$release" ProductVersion))" '[ "$(property "$release" ProductVersion)" = 0.1.0.123 ]'
    # Over 0.1.0: the same three numbers, another firmware, replaces it in place.
    windows_command msiexec /i "$(z_path "$old")" /qn >/dev/null
    result=$(windows_command msiexec /i "$(z_path "$release")" /qn)
    entries=$(uninstall_entries)
    check "... installs over 0.1.0 in place (one entry: $(tr '\n' ' ' <<<"$entries"))" \
          '[ "$(status_of "$result")" = 0 ] && [ "$(wc -l <<<"$entries")" = 1 ] && [[ $entries == "$(property "$release" ProductCode)|||"* ]]'
    check "... with the update file and its signature beside the program" \
          'cmp -s "$folder/ZEQ470UP.upd" "$work/ZEQ470UP.upd" && cmp -s "$folder/ZEQ470UP.upd.minisig" "$work/ZEQ470UP.upd.minisig"'
    check "the program installed from it finds the file (the not-connected screen)" \
          'run_to_second_screen "$folder/ZEQUpdateProgram.exe" release && judge_near "$work/release.png" "$ref/en-not-connected.png"'
    result=$(windows_command msiexec /x "$(z_path "$release")" /qn)
    check "... and its removal takes them away" '[ "$(status_of "$result")" = 0 ] && [ ! -e "$folder" ]'
else
    echo "(no build machine's zequpd given: the release MSI is not tested)"
fi

check_summary
