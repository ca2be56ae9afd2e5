#!/usr/bin/env bash
# Runs one program (with its arguments) in a private X session, Xvfb and openbox, and ends with
# the program's status. For in-process test suites that need a real display.
# Usage: run_in_session.sh PROGRAM [ARG...]
set -euo pipefail
source "$(dirname "$0")/session.sh"
x11_start
status=0
"$@" || status=$?
exit $status
