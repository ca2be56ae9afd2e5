#!/bin/sh
# long_fuzz.sh [BUILD_DIR] [RUNS]
#
# The long fuzz runs: each libFuzzer target for RUNS executions (default 10 million), from the
# AddressSanitizer + UndefinedBehaviorSanitizer build with the fuzzers (BUILD_DIR, default
# build-asan, as tests/reliability/sanitizer_tiers.sh makes it). New inputs go to the build's own
# corpus folders, crashes to its fuzz/artifacts/; the seed corpora in the source tree are only read.
# Prints one line per target: executions, crashes (0 or 1: libFuzzer stops at the first), seconds.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build-asan}" && pwd)
runs=${2:-10000000}
for name in update_file text_resource zequpd_cli; do
    program="$build/fuzz/fuzz_$name"
    if [ ! -x "$program" ]; then
        echo "long_fuzz.sh: $program is missing (bash tests/reliability/sanitizer_tiers.sh asan)" >&2
        exit 2
    fi
    mkdir -p "$build/fuzz/corpus/$name" "$build/fuzz/artifacts"
    log="$build/fuzz/long-$name.log"
    start=$(date +%s)
    status=0
    "$program" -runs="$runs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz/artifacts/$name-" \
        "$build/fuzz/corpus/$name" "$root/fuzz/corpus/$name" >"$log" 2>&1 || status=$?
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    crashes=0
    [ "$status" -eq 0 ] || crashes=1
    echo "$name: executions ${executed:-?}, crashes $crashes, seconds $(( $(date +%s) - start )) (log: $log)"
done
