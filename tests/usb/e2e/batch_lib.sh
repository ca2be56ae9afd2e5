#!/usr/bin/env bash
# batch_lib.sh: what every batch of scenarios in the test VM shares (source it; bash): ok/FAILED
# lines that name the scenario they belong to (tests/support/shell_test.sh's check), each scenario
# timed, the closing lines, and the emulated device (gadget_lib.sh).
#
# The sourcing script sets batch (its name, for the closing lines), gadget and work first, sets
# $scenario as each scenario begins, runs the scenarios with `timed`, and ends with batch_end.
batch_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$batch_here/../../support/shell_test.sh"
source "$batch_here/gadget_lib.sh"

scenario=none
began=$(date +%s)
check_label() { printf '%s: %s' "$scenario" "$1"; }

# timed FUNCTION [ARG...]: runs one scenario and prints how long it took.
timed()
{
    local start=$(date +%s)
    "$@"
    echo "    ($scenario: $(( $(date +%s) - start )) s)"
}

# batch_end: the batch's time in the VM and the summary line; non-zero when a check failed.
batch_end()
{
    echo "$batch: $(( $(date +%s) - began )) s in the VM"
    check_summary
}
