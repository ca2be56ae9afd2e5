#!/usr/bin/env bash
# The packages: cpack makes the tarball (and the Debian package when dpkg-deb is there) with the
# program, the README, the licence and the udev rule. The tarball is unpacked into a temporary
# folder and the program started from there under Xvfb and openbox, from another working folder:
# without an update file OK leads to the update-file error screen; with one built by zequpd beside
# the program (no device on this machine) it leads to the not-connected screen. Screens are
# judged against the gallery's English renderings.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR PATH/TO/zequpd PATH/TO/zeq_gallery
set -euo pipefail
build=$1
source_dir=$2
zequpd=$3
gallery=$4
here=$(dirname "$0")
source "$here/../support/x11/session.sh"
source "$here/screen_judge.sh"

new_work_folder

# The tarball.
cpack --config "$build/CPackConfig.cmake" -G TGZ -B "$work/pkg" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
tarball=$(ls "$work"/pkg/*.tar.gz 2>/dev/null | head -1)
check "cpack made a tarball" '[ -s "$tarball" ]'
mkdir "$work/install"
tar -xzf "$tarball" -C "$work/install"
home=$(ls -d "$work"/install/*/ | head -1)
home=${home%/}
check "the tarball unpacks into one folder" '[ "$(ls "$work/install" | wc -l)" = 1 ]'
check "it holds the program" '[ -x "$home/ZEQUpdateProgram" ]'
check "it holds the licence" 'cmp -s "$home/LICENSE" "$source_dir/LICENSE"'
check "it holds the udev rule" 'cmp -s "$home/udev/70-zeq470.rules" "$source_dir/packaging/udev/70-zeq470.rules"'
check "its README says where the update file goes and how to install the rule" \
      'grep -q "ZEQ470UP.upd" "$home/README.txt" && grep -q "same folder as ZEQUpdateProgram" "$home/README.txt" && grep -q "udevadm control --reload-rules" "$home/README.txt"'

# The Debian package, where it can be made.
if command -v dpkg-deb >/dev/null; then
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack-deb.log" 2>&1 || { cat "$work/cpack-deb.log"; exit 1; }
    deb=$(ls "$work"/deb/*.deb 2>/dev/null | head -1)
    check "cpack made a Debian package" '[ -s "$deb" ]'
    dpkg-deb -c "$deb" >"$work/deb.list"
    check "the Debian package puts the program in /usr/lib/zeq-updater" 'grep -q "rwx.* ./usr/lib/zeq-updater/ZEQUpdateProgram$" "$work/deb.list"'
    check "the Debian package puts the udev rule where udev reads it" 'grep -q " ./usr/lib/udev/rules.d/70-zeq470.rules$" "$work/deb.list"'
    check "the Debian package names the libraries it needs" 'dpkg-deb -f "$deb" Depends | grep -q libhidapi'
fi

# The program from the unpacked folder.
x11_start
english_locale
check "the gallery drew the references" 'judge_references "$gallery" "$work/ref" not-connected update-file-error'

# run_to_second_screen NAME: starts the program from / (another working folder), presses OK on
# the language screen, saves the next screen as $work/NAME.png, then presses the quit button.
run_to_second_screen()
{
    local name=$1 pid window i
    (cd / && "$home/ZEQUpdateProgram" >"$work/$name.log" 2>&1) &
    pid=$!
    x11_pids+=($pid)
    window=$(x11_wait_window ZEQUpdateProgram) || { echo "no window"; return 1; }
    echo "$name: $(judge_after_ok "$window" "$work/$name.png")"
    # A user reads the new screen before pressing: a press within the double-click interval of a
    # screen change is taken as the rest of the gesture aimed at the screen before.
    sleep 0.6
    xdotool mousemove --window "$window" 336 126 click 1
    for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    echo "$name: the quit button did not end the program"
    return 1
}

check "without an update file the program runs and quits" 'run_to_second_screen without-file'
check "... and shows the update-file error screen" \
      'judge_near "$work/without-file.png" "$work/ref/en-update-file-error.png" && ! judge_near "$work/without-file.png" "$work/ref/en-not-connected.png"'

for k in 1 2 3 4 5 6 7; do head -c $((k * 1500)) /dev/urandom >"$work/s$k.bin"; done
"$zequpd" build --version 123 -o "$home/ZEQ470UP.upd" "$work"/s{1..7}.bin >/dev/null
check "with the update file beside it the program runs and quits" 'run_to_second_screen with-file'
check "... and found the file: the not-connected screen ($(judge_differs "$work/with-file.png" "$work/ref/en-not-connected.png") pixels differ from the gallery's)" \
      'judge_near "$work/with-file.png" "$work/ref/en-not-connected.png" && ! judge_near "$work/with-file.png" "$work/ref/en-update-file-error.png"'

check_summary
