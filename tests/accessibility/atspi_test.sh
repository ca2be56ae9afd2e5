#!/usr/bin/env bash
# The demo read and driven as a screen reader does, over AT-SPI: in a desktop session with its
# accessibility on (atspi_session.sh), a pyatspi client walks every screen in English and in
# Japanese (chosen through the language box's list), clicks OK, Start and OK through the action
# interface, and the emulated device receives every section intact. In the English run a click
# right after a screen change is refused by the press guard. While the desktop's accessibility is
# off the program stays off the registry, and comes onto it when accessibility is switched on;
# without a session bus it runs as without the bridge, and says nothing of it. The accessibility
# module (and with it GLib and ATK) is loaded only once the program is served, and a demo without
# the module beside it runs unserved and says nothing of it.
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
    check "[$language] the demo printed nothing about accessibility" 'quiet_log "$work/demo-$language.log"'
}

switch_accessibility() { atspi_bus_call org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled "variant:boolean:$1" >/dev/null; }
# registry NAME --absent|--present SECONDS: the client's look at the registry, its status in $registry_status.
registry()
{
    local name=$1
    shift
    registry_status=0
    "$atspi_python" "$(dirname "$0")/atspi_client.py" "$@" >"$work/registry.out" 2>&1 || registry_status=$?
    sed "s/^/[$name] /" "$work/registry.out"
}
quiet_log() { ! grep -qiE "at-spi|atk|dbus|dbind|accessib|warning|critical" "$1"; }
# bridge_loaded PID: the process has the accessibility module or GLib loaded.
bridge_loaded() { grep -qE "libzeq-accessibility|libglib-2\.0|libatk" "/proc/$1/maps"; }

# The demo that is not served: started, then ended by Escape (Cancel) on its language screen.
run_demo_unserved() # NAME [ENV...]
{
    local name=$1
    shift
    env "$@" "$demo" >"$work/demo-$name.log" 2>&1 &
    local pid=$!
    x11_pids+=($pid)
    local window
    window=$(x11_wait_window ZEQUpdateDemo 15) || true
    check "[$name] the demo's window shows" '[ -n "$window" ]'
    registry "$name" --absent 3
    check "[$name] it is not on the accessibility registry" '[ "$registry_status" = 0 ]'
    check "[$name] it has not loaded the accessibility module, GLib or ATK" '! bridge_loaded "$pid"'
    sleep 1
    [ -n "$window" ] && xdotool windowactivate --sync "$window" key Escape
    check "[$name] Escape ends it" 'process_ended "$pid" 10 || { stop_process "$pid"; false; }'
    check "[$name] it said nothing of accessibility: $(head -c 300 "$work/demo-$name.log" | tr '\n' ' ')" 'quiet_log "$work/demo-$name.log"'
}

if atspi_enabled; then
    run_demo_with_client english --refused-click
    run_demo_with_client japanese

    run_demo_unserved no-session-bus -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$work/no-runtime"
    run_demo_unserved no-at-bridge NO_AT_BRIDGE=1
    # An install without the module: the demo alone in a folder, with accessibility on.
    mkdir -p "$work/without-module"
    cp "$demo" "$(dirname "$demo")/ZEQ470UP.upd" "$work/without-module/"
    demo=$work/without-module/ZEQUpdateDemo run_demo_unserved no-module

    # Off when it starts: not served; switched on while it runs: served from then on.
    switch_accessibility false
    "$demo" >"$work/demo-switched.log" 2>&1 &
    switched=$!
    x11_pids+=($switched)
    x11_wait_window ZEQUpdateDemo 15 >/dev/null || true
    registry "switched on later" --absent 3
    check "[switched on later] not served while the desktop's accessibility is off" '[ "$registry_status" = 0 ]'
    check "[switched on later] ... with neither the accessibility module nor GLib nor ATK loaded" '! bridge_loaded "$switched"'
    switch_accessibility true
    registry "switched on later" --present 15
    check "[switched on later] served once it is switched on" '[ "$registry_status" = 0 ]'
    check "[switched on later] ... with the accessibility module loaded" 'grep -q libzeq-accessibility "/proc/$switched/maps"'
    stop_process "$switched"
    check "[switched on later] it said nothing of accessibility" 'quiet_log "$work/demo-switched.log"'
fi
check_summary
