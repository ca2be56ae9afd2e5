#!/usr/bin/env bash
# zequpd_test.sh ZEQUPD.exe WINE_RUN LINUX_ZEQUPD CONSOLE_PROBE.exe MINISIGN
#
# zequpd.exe under Wine beside the Linux build's zequpd (LINUX_ZEQUPD) on the same files: build
# writes the same bytes; inspect, verify, build, devices and flash without a device print the same
# bytes on standard output and error and end with the same exit status, usage errors included;
# --json is valid JSON; file names outside ASCII (section files, the update file, a key file);
# standard output on a full disk. Then in a console of its own (CONSOLE_PROBE, at the code page
# 437 Wine's console starts with): the output is the same text, every character as it is; Ctrl+C
# while flash waits for the device ends it with 130 (the USB tier's VM sends one mid-transfer).
# No ZEQ-470 must be attached to this machine (the checks that expect none are skipped otherwise).
set -u
exe=$1
run=$2
linux=$3
probe=$4
minisign=$5
source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder "${TMPDIR:-/tmp}/zequpd-exe.XXXXXX"
# Wine turns the command line's bytes into UTF-16 by the locale: UTF-8, as the test's names are.
export LC_ALL=C.UTF-8
cd "$work" || exit 1

windows() { "$run" "$exe" "$@"; }

# both NAME ARGUMENTS...: runs both programs with the same arguments, from the same folder, into
# NAME.linux.* and NAME.windows.* (out, err, status).
both()
{
    local name=$1 status
    shift
    status=0; "$linux" "$@" > "$name.linux.out" 2> "$name.linux.err" < /dev/null || status=$?
    echo "$status" > "$name.linux.status"
    status=0; windows "$@" > "$name.windows.out" 2> "$name.windows.err" < /dev/null || status=$?
    echo "$status" > "$name.windows.status"
}

# same NAME: both wrote the same bytes to each stream and ended with the same status.
same()
{
    local stream
    for stream in out err status; do
        cmp -s "$1.linux.$stream" "$1.windows.$stream" || {
            echo "    $1: standard $stream differs (Linux, then Windows):"
            diff <(cat -A "$1.linux.$stream") <(cat -A "$1.windows.$stream") | head -n 8 | sed 's/^/    /'
            return 1
        }
    done
}

status_of() { cat "$1.windows.status"; }

# check_same NAME EXPECTED_STATUS DESCRIPTION ARGUMENTS...: one command compared.
check_same()
{
    local name=$1 expected=$2 description=$3
    shift 3
    both "$name" "$@"
    check "$description: the same output, status $expected (status $(status_of "$name"))" \
          'same "$name" && [ "$(status_of "$name")" = "$expected" ]'
}

#==============================================================================
# Files: seven sections, two of them with names outside ASCII, and what is made of them.

lengths=(1025 0 1 4096 3000 17 70000)
sections=()
for k in 1 2 3 4 5 6 7; do
    name=s$k.bin
    [ $k = 2 ] && name="Überschrift-$k.bin"
    [ $k = 5 ] && name="セクション-$k.bin"
    { seq "$k" 3 100000 || true; } | head -c "${lengths[$((k - 1))]}" > "$name"
    sections+=("$name")
done
upd="Über-ファイル.upd"

# build: the same bytes from the same sections, and the same report.
build_both()   # build_both NAME OUTPUT ARGUMENTS...: the file each wrote in OUTPUT.linux / OUTPUT.windows
{
    local name=$1 output=$2 status
    shift 2
    status=0; "$linux" build "$@" -o "$output" "${sections[@]}" > "$name.linux.out" 2> "$name.linux.err" || status=$?
    echo "$status" > "$name.linux.status"
    mv "$output" "$output.linux" 2> /dev/null
    status=0; windows build "$@" -o "$output" "${sections[@]}" > "$name.windows.out" 2> "$name.windows.err" || status=$?
    echo "$status" > "$name.windows.status"
    cp "$output" "$output.windows" 2> /dev/null
}
build_both build "$upd" --version 123 --section-version 3=1A2B --flag 7
check "build writes the same update file, byte for byte ($(stat -c %s "$upd.windows" 2> /dev/null) bytes)" \
      'cmp "$upd.linux" "$upd.windows"'
check "build reports it the same way, status 0 (status $(status_of build))" 'same build && [ "$(status_of build)" = 0 ]'
build_both build-json other.upd --version 105 --json
check "build --json: the same file and the same JSON" 'cmp other.upd.linux other.upd.windows && same build-json'
check "build --json is valid JSON" 'jq -e . build-json.windows.out > /dev/null'

# An invalid file (one byte of section 4's data changed: its CRC no longer matches), a missing one.
cp "$upd" broken.upd
printf '\x55' | dd of=broken.upd bs=1 seek=3000 conv=notrunc status=none

#==============================================================================
# inspect and verify, text and JSON; the statuses of the one table.

check_same inspect 0 "inspect of a valid file" inspect "$upd"
check_same inspect-json 0 "inspect --json of a valid file" inspect --json "$upd"
check "its JSON is valid and names the file as it is" 'jq -e --arg f "$upd" ".file == \$f and .exit == 0" inspect-json.windows.out > /dev/null'
check_same inspect-absolute 0 "inspect of a file named from the root (/...: a file, not an option)" inspect "$work/$upd"
check_same inspect-broken 3 "inspect of an invalid file" inspect broken.upd
check_same inspect-broken-json 3 "inspect --json of an invalid file" inspect --json broken.upd
check_same inspect-missing 9 "inspect of a missing file" inspect "nicht-da-ファイル.upd"
check_same inspect-missing-json 9 "inspect --json of a missing file" inspect --json "nicht-da-ファイル.upd"
check_same verify-unsigned 3 "verify of a file without a signature" verify "$upd"

# A key whose file name is not ASCII, a signature made by minisign.
"$minisign" -G -f -W -p "Schlüssel.pub" -s secret.key > /dev/null
"$minisign" -S -s secret.key -t "ZEQ-470 firmware 1.23" -m "$upd" > /dev/null
check_same verify-signed 0 "verify --key of a signed file" verify --key "Schlüssel.pub" "$upd"
check_same verify-signed-json 0 "verify --json --key of a signed file" verify --json --key "Schlüssel.pub" "$upd"
check "its JSON is valid" 'jq -e ".exit == 0" verify-signed-json.windows.out > /dev/null'
"$minisign" -G -f -W -p other.pub -s other.key > /dev/null
check_same verify-other-key 3 "verify with another key" verify --key other.pub "$upd"

check_same usage-command 2 "an unknown command" frobnicate
check_same usage-option 2 "an unknown option" inspect --frobnicate "$upd"
check_same usage-value 2 "a malformed value" build --version 12x -o x.upd "${sections[@]}"
check_same usage-json 2 "a usage error with --json" inspect --json
check_same help 0 "inspect --help" inspect --help
# (The reason is the system's own words: Windows' "The system cannot find the path specified.")
both unwritable build --version 101 -o "kein/Ordner.upd" "${sections[@]}"
check "build into a folder that does not exist: status 9 on both (status $(status_of unwritable)), the reason in the system's words" \
      '[ "$(status_of unwritable)" = 9 ] && cmp -s unwritable.linux.status unwritable.windows.status &&
       grep -q "^zequpd: cannot write kein/Ordner.upd: ." unwritable.windows.err'

# Standard output on a full disk: done, but not written (7), and why.
for program in linux windows; do
    status=0
    if [ $program = linux ]; then "$linux" inspect "$upd" > /dev/full 2> full.$program.err || status=$?
    else windows inspect "$upd" > /dev/full 2> full.$program.err || status=$?; fi
    echo $status > full.$program.status
    : > full.$program.out
done
check "inspect with its output on a full disk: the same reason, status 7 (status $(status_of full))" \
      'same full && [ "$(status_of full)" = 7 ]'

#==============================================================================
# The device commands without a device.

attached=0
"$linux" devices > /dev/null 2>&1 || attached=$?
if [ $attached = 0 ]; then
    echo "skipped: a ZEQ-470 is attached to this machine"
else
    check_same devices 4 "devices with no ZEQ-470" devices
    check_same devices-json 4 "devices --json with no ZEQ-470" devices --json
    check "its JSON is valid and says no-device" 'jq -e ".status == \"no-device\"" devices-json.windows.out > /dev/null'
    check_same flash-none 4 "flash --yes with no ZEQ-470" flash --yes "$upd"
    check_same flash-none-json 4 "flash --yes --json with no ZEQ-470" flash --yes --json "$upd"
    check_same flash-no-terminal 2 "flash without --yes and without a terminal" flash "$upd"
    check_same flash-invalid 3 "flash of an invalid file" flash --yes broken.upd
fi

#==============================================================================
# In a console: the same text whatever the console's code page, Ctrl+C as the stop.

# console NAME PROBE-OPTIONS... -- ARGUMENTS...: zequpd.exe in a console of its own; the screen in
# NAME.screen, the status in $status and the seconds taken in $took.
console()
{
    local name=$1 began
    shift
    began=$(date +%s)
    status=0
    "$run" "$probe" "$@" > "$name.screen" 2> "$name.probe-err" || status=$?
    took=$(( $(date +%s) - began ))
    [ -s "$name.probe-err" ] && sed 's/^/    probe: /' "$name.probe-err"
}

status=
took=0
console inspect-console --codepage 437 -- "$exe" inspect "$upd"
check "in a console at code page 437, inspect shows every line as the Linux tool prints it (status $status)" \
      '[ "$status" = 0 ] && diff <(sed "s/ *\$//" inspect.linux.out) inspect-console.screen > /dev/null'
check "the file's name shows as it is" 'grep -qF "$upd" inspect-console.screen || { head -n 3 inspect-console.screen; false; }'

if [ $attached != 0 ]; then
    console wait-console --when "Waiting up to 60 s" --ctrl-c -- "$exe" flash --yes --wait 60 "$upd"
    check "Ctrl+C while flash waits for the device ends it with 130 (status $status)" '[ "$status" = 130 ]'
    check "within 10 s ($took s)" '[ "$took" -le 10 ]'
    check "it says it was interrupted while waiting" 'grep -qx "zequpd: interrupted while waiting for the device" wait-console.screen || { cat wait-console.screen; false; }'

fi

check_summary
