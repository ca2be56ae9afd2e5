#!/usr/bin/env bash
# The Windows packages: cpack makes the zip (and the installer when makensis is there). The zip
# holds one folder with the program, its README and licence (with Windows' line ends, so every
# Notepad shows their lines); the program imports only system DLLs, is marked for ASLR with a 64-bit
# address space and for data execution prevention, and carries its manifest, icon and version. Unpacked, the program is started from another working
# folder under Wine on the tier's display: without an update file OK leads to the update-file error
# screen, with one beside the program to the not-connected screen (judged against the gallery's
# pictures). (The installer: installer_test.sh; the MSI: msi_test.sh.)
# Usage: package_test.sh BUILD_DIR WINE_RUN GALLERY_DIR PATH/TO/zeq_windows_make_update.exe
set -euo pipefail
build=$1
run=$2
ref=$3
make_update=$4
source "$(dirname "$0")/desktop.sh"

cpack --config "$build/CPackConfig.cmake" -G ZIP -B "$work/pkg" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
zip=$(ls "$work"/pkg/*.zip 2>/dev/null | head -1)
check "cpack made a zip" '[ -s "$zip" ]'
mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
home=$(ls -d "$work"/unpacked/*/ | head -1)
home=${home%/}
exe=$home/ZEQUpdateProgram.exe
check "the zip unpacks into one folder" '[ "$(ls "$work/unpacked" | wc -l)" = 1 ]'
check "it holds the program, README.txt and LICENSE.txt" '[ -s "$exe" ] && [ -s "$home/README.txt" ] && [ -s "$home/LICENSE.txt" ]'
check "its README says where the update file goes" 'grep -q "same folder as ZEQUpdateProgram.exe" "$home/README.txt"'
# crlf_only FILE: every line of FILE ends with CR LF, the last one included.
crlf_only() { [ -s "$1" ] && ! grep -qv $'\r$' "$1" && [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" = 0d0a ]; }
check "README.txt and LICENSE.txt end every line with CR LF" 'crlf_only "$home/README.txt" && crlf_only "$home/LICENSE.txt"'

objdump=$(command -v x86_64-w64-mingw32-objdump)
"$objdump" -p "$exe" | awk '/DLL Name:/ { print tolower($3) }' | sort -u >"$work/dlls"
system_dlls="advapi32.dll comdlg32.dll dxgi.dll gdi32.dll hid.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll version.dll wininet.dll winmm.dll ws2_32.dll wsock32.dll"
foreign=$(for d in $(cat "$work/dlls"); do grep -qw "$d" <<<"$system_dlls" || echo "$d"; done)
check "the program imports system DLLs only (others: ${foreign:-none})" '[ -z "$foreign" ] && [ -s "$work/dlls" ]'
characteristics=$("$objdump" -p "$exe" | awk '/^DllCharacteristics/ { on = 1; next } on && /^\t+[A-Z_]+$/ { printf "%s ", $1; next } { on = 0 }')
check "it is marked HIGH_ENTROPY_VA, DYNAMIC_BASE and NX_COMPAT (DllCharacteristics: $characteristics)" \
      '[[ " $characteristics" == *" HIGH_ENTROPY_VA "* && " $characteristics" == *" DYNAMIC_BASE "* && " $characteristics" == *" NX_COMPAT "* ]]'
x86_64-w64-mingw32-windres -i "$exe" -O rc >"$work/resources.rc" 2>/dev/null || true
check "it carries its manifest: per-monitor DPI awareness, common controls 6" \
      'grep -q "PerMonitorV2" "$work/resources.rc" && grep -q "Microsoft.Windows.Common-Controls" "$work/resources.rc"'
check "it carries its icon, drawn at $(grep -c "RT_ICON \*/" "$work/resources.rc") sizes" '[ "$(grep -c "RT_ICON \*/" "$work/resources.rc")" -ge 5 ] && grep -q RT_GROUP_ICON "$work/resources.rc"'
check "it carries its version" 'grep -q "ZEQ-470 firmware updater" "$work/resources.rc"'

check "without an update file the unpacked program runs and quits" 'run_to_second_screen "$exe" without-file'
check "... and shows the update-file error screen" \
      'judge_near "$work/without-file.png" "$ref/en-update-file-error.png" && ! judge_near "$work/without-file.png" "$ref/en-not-connected.png"'
"$run" "$make_update" "$home/ZEQ470UP.upd" >/dev/null 2>&1
check "with the update file beside it the program runs and quits" 'run_to_second_screen "$exe" with-file'
check "... and found the file: the not-connected screen" \
      'judge_near "$work/with-file.png" "$ref/en-not-connected.png" && ! judge_near "$work/with-file.png" "$ref/en-update-file-error.png"'

check_summary
