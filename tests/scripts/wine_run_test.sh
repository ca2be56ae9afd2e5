#!/usr/bin/env bash
# tests/windows/wine-run.sh without Wine, in seconds: wine and wineserver are stand-ins that note
# what they are asked to do (wineboot makes a few files in the prefix) and run any other "program"
# as a command of this machine, so what the runner itself does is seen alone.
#   - A folder holding a user's files and no mark of the runner is refused with the reason, and
#     nothing in it or beside it changes.
#   - The runner's own prefix is made in a new folder and in an empty one, kept once ready, and
#     made again from nothing when it was left half-made.
#   - The program's standard output and error reach the caller byte for byte (NUL bytes, an
#     unfinished last line, 4 MiB), read through pipes as CTest reads them and written to files,
#     complete when the runner's status is; its exit status is the runner's; and the outputs end
#     with the program even while a process it left behind holds them open.
# Usage: wine_run_test.sh SOURCE_DIR
set -uo pipefail
runner=$(realpath "$1")/tests/windows/wine-run.sh
source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder

mkdir "$work/bin"
cat >"$work/bin/wine" <<EOF
#!/bin/sh
case "\$1" in
    wineboot) echo wineboot >>"$work/wine.log"
              mkdir -p "\$WINEPREFIX/drive_c/windows" && echo registry >"\$WINEPREFIX/system.reg" ;;
    reg|cmd.exe) echo "\$1" >>"$work/wine.log" ;;
    *) exec "\$@" ;;
esac
EOF
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wineserver"
chmod +x "$work/bin/wine" "$work/bin/wineserver"
ln -s wine "$work/bin/wine64"
export PATH="$work/bin:$PATH"
: >"$work/wine.log"

# run_wine PREFIX ARGUMENTS...: the runner in PREFIX (at most 60 s), its standard output and error
# in $work/out and $work/err; its status in $status.
run_wine()
{
    local prefix=$1
    shift
    status=0
    WINEPREFIX=$prefix DISPLAY=:99 timeout 60 bash "$runner" "$@" >"$work/out" 2>"$work/err" || status=$?
}
# run_wine_to_pipes PREFIX ARGUMENTS...: the same with its outputs read through pipes to their end,
# as CTest reads them.
run_wine_to_pipes()
{
    local prefix=$1
    shift
    WINEPREFIX=$prefix DISPLAY=:99 run_reading_pipes "$work/out" "$work/err" 60 bash "$runner" "$@"
}
wineboots() { grep -c wineboot "$work/wine.log"; }
# snapshot FOLDER: everything below FOLDER with its kind, size and time, and the files' checksums.
snapshot() { (cd "$1" && find . -printf '%p %y %s %T@\n' | sort && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

#------------------------------------------------------------------------------------------------
# The prefix.
home=$work/home
mkdir -p "$home/.wine/drive_c/users/me"
echo "the user's registry" >"$home/.wine/user.reg"
echo "the user's letter" >"$home/.wine/drive_c/users/me/letter.txt"
before=$(snapshot "$home")
run_wine "$home/.wine" --prepare
check "a user's prefix, without the runner's mark, is refused (status $status)" '[ "$status" != 0 ]'
check "... saying why ($(cat "$work/err"))" 'grep -q "is not a Wine prefix this script made" "$work/err"'
check "... and nothing in it or beside it changed, no Wine ran" \
      '[ "$(snapshot "$home")" = "$before" ] && [ "$(wineboots)" = 0 ]'

prefix=$work/builds/wine/prefix
run_wine "$prefix" --prepare
check "a new prefix is made (status $status)" \
      '[ "$status" = 0 ] && [ -f "$prefix/.zeq-ready" ] && [ -f "$prefix/.zeq-wine-run-prefix" ] && [ -f "$prefix/system.reg" ]'
run_wine "$prefix" --prepare
check "... and kept once ready (wineboot ran $(wineboots) times)" '[ "$status" = 0 ] && [ "$(wineboots)" = 1 ]'

rm "$prefix/.zeq-ready"
echo "left from the unfinished start" >"$prefix/drive_c/leftover"
run_wine "$prefix" --prepare
check "the runner's own prefix left half-made is made again from nothing (status $status)" \
      '[ "$status" = 0 ] && [ -f "$prefix/.zeq-ready" ] && [ ! -e "$prefix/drive_c/leftover" ] && [ "$(wineboots)" = 2 ]'

mkdir "$work/empty"
run_wine "$work/empty" --prepare
check "an empty folder is taken as a new prefix (status $status)" \
      '[ "$status" = 0 ] && [ -f "$work/empty/.zeq-ready" ] && [ -f "$work/empty/.zeq-wine-run-prefix" ]'

#------------------------------------------------------------------------------------------------
# The program's output, read through pipes and as files. Each sample goes to standard output and,
# after "err:", to standard error.
samples=$work/samples
mkdir "$samples"
printf 'a\0b\n' >"$samples/nul-bytes"
printf 'a line\nand an unfinished one' >"$samples/unfinished-line"
head -c 4M /dev/urandom >"$samples/4-MiB"
for run in run_wine_to_pipes run_wine; do
    how=$([ "$run" = run_wine ] && echo "to files" || echo "through pipes")
    for sample in "$samples"/*; do
        [[ $sample != *.err ]] || continue
        { printf 'err:'; cat "$sample"; } >"$sample.err"
        "$run" "$prefix" sh -c 'cat "$1"; cat "$2" >&2' sh "$sample" "$sample.err"
        check "$how, $(basename "$sample"): standard output and error byte for byte (status $status; $(stat -c %s "$work/out") and $(stat -c %s "$work/err") of $(stat -c %s "$sample") bytes)" \
              '[ "$status" = 0 ] && cmp -s "$work/out" "$sample" && cmp -s "$work/err" "$sample.err"'
    done
    "$run" "$prefix" sh -c 'echo ending; exit 7'
    check "$how: the program's exit status is the runner's, its output complete (status $status, output \"$(cat "$work/out")\")" \
          '[ "$status" = 7 ] && [ "$(cat "$work/out")" = ending ]'
done

# A process the program leaves behind holding its output, as Wine's desktop may: the runner's
# outputs end with the program, while that process still lives.
run_wine_to_pipes "$prefix" sh -c 'echo before; sleep 300 & echo $! >"$1"; echo after >&2' sh "$work/holder.pid"
holder=$(cat "$work/holder.pid")
at_exit 'kill "$holder" 2>/dev/null'
check "the outputs end with the program while a process it left holds them (status $status)" \
      '[ "$status" = 0 ] && kill -0 "$holder" && [ "$(cat "$work/out")" = before ] && [ "$(cat "$work/err")" = after ]'

check_summary
