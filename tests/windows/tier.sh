#!/usr/bin/env bash
# The windows tier: every test labelled "windows" of a Windows build, under Wine, in one private X
# session (Xvfb with openbox), as Windows programs expect a desktop.
#
#   bash tests/windows/tier.sh BUILD_DIR [CTEST_ARGUMENTS...]
#
# The build's Wine server is ended before (it may hold another session's display) and after the
# run. Tests that fail are run once more (below). Exits with CTest's status.
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR [CTEST_ARGUMENTS...]}" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)

export WINEPREFIX=$build/wine/prefix
stop_wine() { wineserver -k 2>/dev/null || true; }

source "$here/../support/x11/session.sh"
stop_wine
x11_start
at_exit stop_wine

status=0
ctest --test-dir "$build" -L windows --output-on-failure "$@" || status=$?
# Under Wine a program has been seen, about once in five runs of the tier, to fail at once, in
# 10 ms and without a word, where its next start passes. The tests that failed are run once more,
# and the tier passes only if they pass then; the first failure stays in the log above.
if [ "$status" != 0 ]; then
    echo "windows tier: running the tests that failed once more" >&2
    status=0
    ctest --test-dir "$build" -L windows --output-on-failure --rerun-failed "$@" || status=$?
fi
exit $status
