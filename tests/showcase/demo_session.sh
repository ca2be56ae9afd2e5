#!/usr/bin/env bash
# demo_session.sh: the demo under a private X session (Xvfb and openbox), for the scripts that drive
# it and judge its screens from screenshots (source it; bash). The sourcing script sets demo
# (ZEQUpdateDemo) and gallery (zeq_gallery) first. Sourcing it makes $work, starts the session in
# English and checks that the gallery drew the English references into $work/ref.
#
#   demo_start LOG             starts the demo (its output in $work/LOG.log): $pid, and $window once
#                              its window shows (the script ends when none does)
#   screen_now                 the screen that shows now, its shot in $work/now.png
#   wait_for SCREEN SECONDS    until SCREEN shows (the screens seen on the way in $judge_seen)
#   stays SCREEN SECONDS       SCREEN shows all that time (sampled every 0.1 s)
#   after_press_guard          waits out the buttons' press guard before a press (see below)
#   demo_ended SECONDS         the demo ended within SECONDS, its status in $ended_status (it is
#                              stopped when it did not)
demo_session_here=$(dirname "${BASH_SOURCE[0]}")
source "$demo_session_here/../support/x11/session.sh"
source "$demo_session_here/screen_judge.sh"

new_work_folder
x11_start
english_locale
check "the gallery drew the references" 'judge_references "$gallery" "$work/ref" language ready complete'

demo_start()
{
    "$demo" >"$work/$1.log" 2>&1 &
    pid=$!
    x11_pids+=($pid)
    window=$(x11_wait_window ZEQUpdateDemo) || {
        echo "FAILED: no demo window appeared"
        # A demo that ended at once handed over to another instance of the same user.
        kill -0 "$pid" 2>/dev/null || echo "(the demo ended at once: another instance of it runs for this user?)"
        cat "$work/$1.log"
        exit 1
    }
}

# A button refuses presses that begin within the press guard's interval (the toolkit's
# double-click time, 400 ms) after its screen appeared: they are taken as the rest of a gesture
# aimed at the screen before. A script that has just seen a new screen waits well beyond that
# before it presses. The screen appeared before the script saw it, so however slow the machine,
# the press reaches the program after the interval.
after_press_guard() { sleep 1; }

demo_ended()
{
    process_ended "$pid" "$1" && return 0
    stop_process "$pid"
    return 1
}

screen_now() { judge_now "$window" "$work/now.png"; }
wait_for() { judge_wait "$window" "$work/now.png" "$1" $(($2 * 10)); }
stays() { judge_stays "$window" "$work/now.png" "$1" $(($2 * 10)); }
