#!/usr/bin/env bash
# test_group.sh SECONDS COMMAND [ARG...]
#
# Runs one test's COMMAND in a session and process group of its own, and ends that whole group
# (the display server, the window manager and the programs the test started, and whatever those
# left behind) when the command exits, when SECONDS have passed, or when this runner is stopped
# by a signal. Exit status: the command's; 124 when it did not end in time (the processes of the
# group still running are listed first).
#
# Why: at its own time-out CTest kills only the processes it finds below the test, and a process
# whose parent has already ended escapes it and keeps running (an X server, say, that the next
# test then meets). So the tests registered through zeq_add_script_test (cmake/Testing.cmake)
# get a limit of their own below CTest's TIMEOUT, and a watchdog outside the test's process tree
# ends the group should this runner be killed outright (SIGKILL), which no trap can see.
set -u
if [ $# -lt 2 ]; then
    echo "usage: test_group.sh SECONDS COMMAND [ARG...]" >&2
    exit 2
fi
limit=$1
shift

# setsid makes the command the leader of a new session and process group: its process id is the
# group's id. (A background job of a shell without job control is never a group leader, so setsid
# does not fork here.) The explicit <&0 keeps the runner's standard input, which a background job
# would otherwise lose.
setsid "$@" <&0 &
group=$!
runner=$$

# group_alive: some process of the group still exists.
group_alive() { kill -0 -- "-$group" 2>/dev/null; }

# end_group: asks every process of the group to end, and kills those still there after 3 s.
end_group()
{
    local i
    kill -TERM -- "-$group" 2>/dev/null || return 0
    for i in $(seq 30); do
        group_alive || return 0
        sleep 0.1
    done
    kill -KILL -- "-$group" 2>/dev/null || true
}

# The watchdog: a process whose parent ends at once, so that it is outside the tree CTest kills.
# Its output goes nowhere, so it holds none of the test's pipes open.
( ( exec </dev/null >/dev/null 2>&1
    while kill -0 "$runner" 2>/dev/null; do sleep 1; done
    kill -KILL -- "-$group" 2>/dev/null ) & )

stopped_by()
{
    trap - INT TERM HUP
    end_group
    exit "$1"
}
trap 'stopped_by 130' INT
trap 'stopped_by 143' TERM
trap 'stopped_by 129' HUP

sleep "$limit" &
timer=$!

status=0
finished=
wait -n -p finished "$group" "$timer" || status=$?

if [ "$finished" = "$timer" ]; then
    echo "test_group.sh: the test did not end within $limit s; still running:" >&2
    ps -o pid=,etimes=,args= -s "$group" >&2 || true
    end_group
    wait "$group" 2>/dev/null
    exit 124
fi

kill "$timer" 2>/dev/null
wait "$timer" 2>/dev/null
# The test has ended: nothing it started outlives it.
end_group
exit "$status"
