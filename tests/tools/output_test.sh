#!/usr/bin/env bash
# output_test.sh ZEQUPD MINISIGN
#
# Standard output that cannot be written, checked by the zequpd program at exit for every command:
# with it on /dev/full and closed, a command that succeeds exits with 7 and says why on standard
# error, a command that fails keeps its status, and a closed output nothing was written to is no
# error. Needs no device: when a ZEQ-470 is attached to this machine, the rows that expect none
# are skipped.
set -u
zequpd=$1
minisign=$2
source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder "${TMPDIR:-/tmp}/zequpd-output.XXXXXX"
english_locale

for k in 1 2 3 4 5 6 7; do head -c $((k * 700)) /dev/zero > "$work/s$k.bin"; done
"$zequpd" build --version 123 -o "$work/ZEQ470UP.upd" "$work"/s?.bin > /dev/null || { echo "FAILED: build"; exit 1; }
"$minisign" -G -f -W -p "$work/test.pub" -s "$work/test.key" > /dev/null \
    && "$minisign" -S -s "$work/test.key" -m "$work/ZEQ470UP.upd" > /dev/null || { echo "FAILED: minisign"; exit 1; }

# run OUTPUT ARGS...: zequpd with standard output on OUTPUT ("full", "closed" or a file), standard
# error in $work/err; its exit status in $status.
run()
{
    local output=$1
    shift
    status=0
    case $output in
        full) "$zequpd" "$@" > /dev/full 2> "$work/err" < /dev/null || status=$? ;;
        closed) "$zequpd" "$@" >&- 2> "$work/err" < /dev/null || status=$? ;;
        *) "$zequpd" "$@" > "$output" 2> "$work/err" < /dev/null || status=$? ;;
    esac
}

attached=0
"$zequpd" devices > /dev/null 2>&1 || attached=$?

# Each row: the status the command has when its output is written, then its arguments. Every one
# writes to standard output.
rows=(
    "0 --help"
    "0 --version"
    "0 inspect $work/ZEQ470UP.upd"
    "0 inspect --json $work/ZEQ470UP.upd"
    "3 inspect $work/s1.bin"
    "0 verify --key $work/test.pub $work/ZEQ470UP.upd"
    "0 verify --json --key $work/test.pub $work/ZEQ470UP.upd"
    "0 build --version 124 -o $work/built.upd $work/s1.bin $work/s2.bin $work/s3.bin $work/s4.bin $work/s5.bin $work/s6.bin $work/s7.bin"
    "0 build --json --version 124 -o $work/built.upd $work/s1.bin $work/s2.bin $work/s3.bin $work/s4.bin $work/s5.bin $work/s6.bin $work/s7.bin"
    "0 help flash"
    "0 devices --help"
    "0 flash --help"
    "2 inspect --json --bogus $work/ZEQ470UP.upd"
    "none:4 devices --json"
    "none:4 flash --yes --json $work/ZEQ470UP.upd"
)
declare -A reason=([full]="No space left on device" [closed]="Bad file descriptor")
for row in "${rows[@]}"; do
    written=${row%% *}
    args=${row#* }
    if [[ $written == none:* ]]; then
        [ "$attached" = 0 ] && { echo "skipped: $args (a ZEQ-470 is attached to this machine)"; continue; }
        written=${written#none:}
    fi
    shown=${args//$work\//}
    # shellcheck disable=SC2086 # the arguments hold no spaces
    run "$work/out" $args
    check "$shown: status $status with its output written, expected $written" \
          '[ "$status" = "$written" ] && [ -s "$work/out" ] && ! grep -q "cannot write" "$work/err"'
    expected=$written
    [ "$written" = 0 ] && expected=7
    for output in full closed; do
        # shellcheck disable=SC2086
        run $output $args
        check "$shown, standard output $output: status $status, expected $expected, and the reason" \
              '[ "$status" = "$expected" ] && grep -qx "zequpd: cannot write standard output: ${reason[$output]}" "$work/err" || { cat "$work/err"; false; }'
    done
done

# What build writes is its file, whatever standard output is.
rm -f "$work/built.upd"
run closed build --version 124 -o "$work/built.upd" "$work"/s?.bin
check "build with standard output closed still writes a valid file" '"$zequpd" inspect "$work/built.upd" > /dev/null'

# Nothing written to a closed standard output is no error: the status and standard error are the
# command's own.
run closed verify "$work/ZEQ470UP.upd"
check "verify with no key, standard output closed: status $status, only its own reason" \
      '[ "$status" = 3 ] && [ "$(cat "$work/err")" = "zequpd: $work/ZEQ470UP.upd: not verified: this build trusts no key (name one with --key)" ]'
if [ "$attached" != 0 ]; then
    run closed devices
    check "devices with no ZEQ-470, standard output closed: status $status, only its own reason" \
          '[ "$status" = 4 ] && [ "$(cat "$work/err")" = "zequpd: no ZEQ-470 is attached" ]'
fi

check_summary
