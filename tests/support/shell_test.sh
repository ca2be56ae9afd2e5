# What the shell test scripts share (source this file; bash): ok/FAILED lines and their count,
# clean-up when the script exits, a temporary work folder and the English locale. Sourcing it again
# changes nothing (the counts and clean-ups registered so far stay).
#
#   check DESCRIPTION CONDITION   evaluates CONDITION (a command line, in the caller's scope) and
#                                 prints "ok: DESCRIPTION" or "FAILED: DESCRIPTION", counted in
#                                 $passes and $failures
#   check_summary                 prints "N passed, M failed" and fails when a check failed: the
#                                 last command of a script, so its status is the script's
#   at_exit COMMAND               evaluates COMMAND when the script exits, before those registered
#                                 earlier (whatever a command's status, the next one runs)
#   new_work_folder [MKTEMP-ARGS] $work: a new temporary folder, removed when the script exits
#   english_locale                programs started afterwards speak English (the screens are
#                                 judged against the gallery's English pictures)
#   process_ended PID SECONDS     until the script's child PID has ended, at most SECONDS; its
#                                 exit status in $ended_status (fails, the process left running,
#                                 when it is still there)
#   stop_process PID              ends the child PID (SIGTERM, SIGKILL after 5 s) and reaps it
#
# No wait here is without a limit: the machine may be loaded, but a process that hangs must fail
# its check, not hang the test. (The test's own process group ends with it: test_group.sh.)
#   run_reading_pipes OUT ERR SECONDS COMMAND...
#                                 runs COMMAND with its standard output and error as pipes read to
#                                 their end (as CTest reads a test's) into the files OUT and ERR,
#                                 each stopped after SECONDS; COMMAND's status in $status, with
#                                 ", a reader timed out" after it when a pipe did not end in time
#
# A script may redefine after sourcing: check_label TEXT, which prints a check's line text (default
# TEXT; the USB batches put the scenario before it), and check_failed, which runs after each failed
# check (to show or keep logs). check_quiet_passes=yes prints failures only, for a script of a
# hundred alike checks.
[ -z "${shell_test_loaded:-}" ] || return 0
shell_test_loaded=yes

passes=0
failures=0
check_quiet_passes=no

check_label() { printf '%s' "$1"; }
check_failed() { :; }

check()
{
    # (One local only, with a name no condition uses: the condition sees the caller's variables.)
    local check_line
    check_line=$(check_label "$1")
    if eval "$2"; then
        [ "$check_quiet_passes" = yes ] || echo "ok: $check_line"
        passes=$((passes + 1))
    else
        echo "FAILED: $check_line"
        failures=$((failures + 1))
        check_failed
    fi
}

check_summary()
{
    echo "$passes passed, $failures failed"
    [ "$failures" = 0 ]
}

exit_commands=()
run_exit_commands()
{
    local command
    for command in "${exit_commands[@]}"; do eval "$command" || true; done
}

at_exit()
{
    exit_commands=("$1" "${exit_commands[@]}")
    trap run_exit_commands EXIT
}

new_work_folder()
{
    work=$(mktemp -d "$@")
    at_exit 'rm -rf "$work"'
}

english_locale()
{
    unset LC_ALL LC_MESSAGES
    export LANG=en_US.UTF-8 LANGUAGE=en
}

ended_status=
process_ended()
{
    local deadline=$(( $(date +%s%N) / 1000000 + $2 * 1000 ))
    while kill -0 "$1" 2>/dev/null; do
        [ $(( $(date +%s%N) / 1000000 )) -lt "$deadline" ] || return 1
        sleep 0.1
    done
    ended_status=0
    wait "$1" 2>/dev/null || ended_status=$?
}

stop_process()
{
    kill "$1" 2>/dev/null || true
    process_ended "$1" 5 && return 0
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

run_reading_pipes()
{
    local out=$1 err=$2 seconds=$3 pipes readers=()
    shift 3
    pipes=$(mktemp -d)
    mkfifo "$pipes/out" "$pipes/err"
    timeout "$seconds" cat "$pipes/out" >"$out" & readers+=($!)
    timeout "$seconds" cat "$pipes/err" >"$err" & readers+=($!)
    status=0
    timeout "$seconds" "$@" >"$pipes/out" 2>"$pipes/err" || status=$?
    wait "${readers[@]}" || status="$status, a reader timed out"
    rm -r "$pipes"
}
