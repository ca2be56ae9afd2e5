#!/usr/bin/env bash
# The Wine runner's output relay: a Windows program (zeq_windows_copy_to_output) writes MIB MiB to
# its standard output, read through a pipe to its end as CTest reads a test's output, once through
# tests/windows/wine-run.sh (which relays it) and once through Wine alone (no relay), the median of
# RUNS each, with the build's Wine prefix and its server warm, in a private X session. Prints both
# times, the relayed rate and what the relay adds.
# Usage: benchmarks/windows/output_relay.sh [BUILD_DIR [MIB [RUNS]]]   (build-windows, 64, 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-build-windows}" && pwd)
mib=${2:-64}
runs=${3:-5}
run=$build/wine/run
program=$build/bin/zeq_windows_copy_to_output.exe
export WINEPREFIX=$build/wine/prefix

source "$root/tests/support/x11/session.sh"
wineserver -k 2>/dev/null || true
x11_start
at_exit 'wineserver -k 2>/dev/null || true'
new_work_folder
head -c "${mib}M" /dev/urandom >"$work/sample"

# The environment the runner gives Wine, for the runs without it.
bare_wine() { WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= "$(command -v wine64 || command -v wine)" "$@"; }

# one_run COMMAND...: milliseconds until the output of COMMAND, read through a pipe, has ended;
# fails unless it is the sample's size.
one_run()
{
    local t0 bytes
    t0=$(date +%s%N)
    bytes=$("$@" "$program" "$work/sample" | wc -c)
    [ "$bytes" = "$(stat -c %s "$work/sample")" ] || { echo "$* wrote $bytes bytes" >&2; return 1; }
    echo $((($(date +%s%N) - t0) / 1000000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

"$run" "$program" "$work/sample" >/dev/null   # the prefix and its server, warm
relayed=$(for i in $(seq "$runs"); do one_run "$run"; done | median)
bare=$(for i in $(seq "$runs"); do one_run bare_wine; done | median)
echo "$mib MiB through a pipe (median of $runs): through wine-run.sh $relayed ms ($((mib * 1000 / (relayed > 0 ? relayed : 1))) MiB/s), Wine alone $bare ms; the relay adds $((relayed - bare)) ms"
