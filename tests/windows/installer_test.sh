#!/usr/bin/env bash
# The NSIS installer (packaging/windows/NSIS.template.in) under Wine, in a prefix of the test's
# own: its pages in the language of the user's UI language, as the program's start language is
# chosen (English, French, Japanese, and Traditional Chinese for Hong Kong, which NSIS alone would
# give in Simplified Chinese), read from its windows (zeq_windows_window_text); `/S
# /D=C:\Program Files\ZEQ Updater` (a folder with spaces, as typed at a command prompt) installs
# there with a Start-menu entry and an Add/Remove Programs entry; its uninstaller, in French,
# removes all it installed and names what it leaves: an update file the user put there.
# Usage: installer_test.sh SOURCE_DIR BUILD_DIR PREFIX PATH/TO/zeq_windows_window_text.exe
set -euo pipefail
source_dir=$(realpath "$1")
build=$(realpath "$2")
prefix=$3
probe=$4
source "$(dirname "$0")/desktop.sh"
source "$(dirname "$0")/packages.sh"
at_exit '[ -z "${ZEQ_KEEP:-}" ] || cp -r "$work" "$ZEQ_KEEP"'

own_prefix "$prefix"
drive_c=$WINEPREFIX/drive_c
cpack --config "$build/CPackConfig.cmake" -G NSIS -B "$work/nsis" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
installer=$(ls "$work"/nsis/*.exe 2>/dev/null | head -1)
check "cpack made an installer" '[ -s "$installer" ]'

# window_text TITLE [BUTTON]: what the probe reads of the windows titled TITLE (and presses).
window_text() { "$run" "$probe" "$@" 2>/dev/null | tr -d '\r'; }
# wait_for_text TITLE TEXT [SECONDS]: until a window titled TITLE shows TEXT, at most SECONDS
# (default 60); what the probe read last is in $work/shown.txt.
wait_for_text()
{
    local i
    for i in $(seq "${3:-60}"); do
        window_text "$1" >"$work/shown.txt" || true
        grep -qF -- "$2" "$work/shown.txt" && return 0
        sleep 1
    done
    return 1
}
# wait_for_no_window TITLE: until no window is titled TITLE, at most 60 s.
wait_for_no_window()
{
    local i
    for i in $(seq 60); do window_text "$1" >/dev/null || return 0; sleep 1; done
    return 1
}

# The welcome page in each language (MUI2's own texts), the installer started as that user.
while IFS='|' read -r locale language welcome; do
    (cd / && exec env LC_ALL="$locale" LANG="$locale" "$run" "$installer" >"$work/$locale.log" 2>&1) &
    pid=$!
    pids+=("$pid")
    check "the installer speaks $language to a $locale user: \"$welcome\"" 'wait_for_text "ZEQ-470 Updater" "$welcome"'
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    wait_for_no_window "ZEQ-470 Updater" || true
done <<'EOF'
en_US.UTF-8|English|Welcome to ZEQ-470 Updater Setup
fr_FR.UTF-8|French|Bienvenue dans le programme d'installation de ZEQ-470 Updater
ja_JP.UTF-8|Japanese|ZEQ-470 Updater セットアップへようこそ
zh_HK.UTF-8|Traditional Chinese|歡迎使用 ZEQ-470 Updater 安裝精靈
EOF

# Silent, into a folder with spaces, as an administrator types it at a command prompt.
target="$drive_c/Program Files/ZEQ Updater"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ZEQ-470 Updater.lnk"
result=$(windows_command "\"$(z_path "$installer")\" /S /D=C:\\Program Files\\ZEQ Updater")
check "/S /D=C:\\Program Files\\ZEQ Updater exits with 0" '[ "$(status_of "$result")" = 0 ]'
staged=$(ls -d "$work"/nsis/_CPack_Packages/win64/NSIS/*/ | head -1)
check "... and installs the program, README and licence there" \
      'cmp -s "$target/ZEQUpdateProgram.exe" "$staged/ZEQUpdateProgram.exe" && cmp -s "$target/README.txt" "$staged/README.txt" && cmp -s "$target/LICENSE.txt" "$staged/LICENSE.txt"'
check "... not into the default folder" '[ ! -e "$drive_c/Program Files/ZEQ-470 Updater" ]'
check "... with a Start-menu entry for everyone" '[ -s "$menu" ]'
entry=$(registry 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZEQUpdater')
check "... and an Add/Remove Programs entry with version, publisher, icon and folder" \
      'grep -qP "DisplayVersion\s+REG_SZ\s+0\.1\.0$" <<<"$entry" && grep -qP "Publisher\s+REG_SZ\s+ZEQ-470 updater project$" <<<"$entry" &&
       grep -qF "C:\\Program Files\\ZEQ Updater\\ZEQUpdateProgram.exe,0" <<<"$entry" && grep -qP "InstallLocation\s+REG_SZ\s+C:\\\\Program Files\\\\ZEQ Updater$" <<<"$entry"'

# The uninstaller, in French, with a user's update file in the folder: the confirmation page,
# Uninstall (the Next button, 1), the note on what it left, OK, Close.
cp "$staged/README.txt" "$target/ZEQ470UP.upd"
(cd / && exec env LC_ALL=fr_FR.UTF-8 LANG=fr_FR.UTF-8 "$run" "$target/Uninstall.exe" >"$work/uninstall.log" 2>&1) &
pids+=($!)
check "the uninstaller asks in French" 'wait_for_text "ZEQ-470 Updater" "Désinstaller"'
window_text "ZEQ-470 Updater" 1 >/dev/null || true
left="Ces fichiers n'ont pas été installés par le programme d'installation et sont restés dans C:\\Program Files\\ZEQ Updater :\\n\\nZEQ470UP.upd"
check "... says what it leaves: the update file the user put there" 'wait_for_text "ZEQ-470 Updater" "$left"'
window_text "ZEQ-470 Updater" 1 >/dev/null || true
check "... and closes" 'wait_for_text "ZEQ-470 Updater" "Fermer" && window_text "ZEQ-470 Updater" 1 >/dev/null && wait_for_no_window "ZEQ-470 Updater"'
check "it removed everything it installed: the files, the uninstaller, the entries (left: $(ls -A "$target" | tr '\n' ' '))" \
      '[ "$(ls -A "$target")" = ZEQ470UP.upd ] && [ ! -e "$menu" ] && [ -z "$(registry "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZEQUpdater")" ]'

# Silently, into the default folder and out again: nothing is left, not even the folder.
result=$(windows_command "\"$(z_path "$installer")\" /S")
default="$drive_c/Program Files/ZEQ-470 Updater"
check "/S installs into C:\\Program Files\\ZEQ-470 Updater" '[ "$(status_of "$result")" = 0 ] && [ -s "$default/ZEQUpdateProgram.exe" ]'
# (The uninstaller runs a copy of itself from the temporary folder and returns at once.)
result=$(windows_command "\"$(z_path "$default/Uninstall.exe")\" /S")
for i in $(seq 60); do [ -e "$default" ] || break; sleep 0.5; done
check "its uninstaller with /S exits with 0 and leaves nothing, not even the folder" \
      '[ "$(status_of "$result")" = 0 ] && [ ! -e "$default" ] && [ ! -e "$menu" ]'

check_summary
