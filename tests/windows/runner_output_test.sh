#!/usr/bin/env bash
# A Windows program's standard output and error through the Wine runner (wine-run.sh) under real
# Wine, byte for byte: NUL bytes and 4 MiB of random bytes (with CR, LF and NUL among them),
# read through pipes to their end as CTest reads a test's output, and written to files.
# Usage: runner_output_test.sh WINE_RUN PATH/TO/zeq_windows_copy_to_output.exe
set -uo pipefail
run=$1
program=$2
source "$(dirname "$0")/../support/shell_test.sh"
new_work_folder

samples=$work/samples
mkdir "$samples"
printf 'a\0b\n' >"$samples/nul-bytes"
head -c 4M /dev/urandom >"$samples/4-MiB"
for sample in "$samples/nul-bytes" "$samples/4-MiB"; do
    { printf 'err:'; cat "$sample"; } >"$sample.err"
    name=$(basename "$sample")
    run_reading_pipes "$work/out" "$work/err" 120 "$run" "$program" "$sample" "$sample.err"
    check "$name through pipes: standard output and error byte for byte (status $status; $(stat -c %s "$work/out") and $(stat -c %s "$work/err") of $(stat -c %s "$sample") bytes)" \
          '[ "$status" = 0 ] && cmp -s "$work/out" "$sample" && cmp -s "$work/err" "$sample.err"'
    status=0
    timeout 120 "$run" "$program" "$sample" "$sample.err" >"$work/out" 2>"$work/err" || status=$?
    check "$name to files: standard output and error byte for byte (status $status)" \
          '[ "$status" = 0 ] && cmp -s "$work/out" "$sample" && cmp -s "$work/err" "$sample.err"'
done

check_summary
