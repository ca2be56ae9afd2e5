#!/usr/bin/env bash
# The demo read and driven as a screen reader does, over AT-SPI: in a desktop session with its
# accessibility on (atspi_session.sh), a pyatspi client walks every screen in English and in
# Japanese (chosen through the language box's list), clicks OK, Start and OK through the action
# interface, and the emulated device receives every section intact. In the English run a click
# right after a screen change is refused by the press guard.
# Usage: atspi_test.sh PATH/TO/ZEQUpdateDemo SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/atspi_session.sh"
demo=$1
resources=$2/source/localisation/resources

run_demo_with_client() # LANGUAGE [CLIENT-OPTIONS]
{
    local language=$1
    shift
    "$demo" >"$work/demo-$language.log" 2>&1 &
    local pid=$!
    x11_pids+=($pid)
    local client=0
    "$atspi_python" "$(dirname "$0")/atspi_client.py" "$resources" "$language" "$@" | sed "s/^/[$language] /" || client=$?
    check "[$language] the AT-SPI client's checks passed" '[ "$client" = 0 ]'
    check "[$language] the demo ended after OK" 'process_ended "$pid" 10 || { stop_process "$pid"; false; }'
    check "[$language] the demo ended with status 0 (status $ended_status)" '[ "$ended_status" = 0 ]'
    check "[$language] the emulated device received every section intact: $(grep 'Emulated' "$work/demo-$language.log" || true)" \
          'grep -q "7 of 7 sections received intact" "$work/demo-$language.log" && grep -q "finished\." "$work/demo-$language.log"'
    check "[$language] the demo printed nothing about accessibility" \
          '! grep -qiE "at-spi|atk|dbus|accessib" "$work/demo-$language.log"'
}

if atspi_enabled; then
    run_demo_with_client english --refused-click
    run_demo_with_client japanese
fi
check_summary
