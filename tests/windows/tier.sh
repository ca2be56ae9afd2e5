#!/usr/bin/env bash
# The windows tier: every test labelled "windows" of a Windows build, under Wine, in one private X
# session (Xvfb with openbox), as Windows programs expect a desktop.
#
#   bash tests/windows/tier.sh BUILD_DIR [CTEST_ARGUMENTS...]
#
# The build's Wine server is ended before (it may hold another session's display) and after the
# run. Exits with CTest's status.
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
exit $status
