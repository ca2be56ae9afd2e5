# A desktop session with its accessibility on, for the tests that read the window as screen readers
# do (source it from a bash script, before anything else): a private D-Bus session bus (the script
# runs again under dbus-run-session), Xvfb and openbox, the AT-SPI bus launcher with accessibility
# switched on (org.a11y.Status IsEnabled, as a screen reader or the desktop's settings switch it)
# and its registry. Settings are kept in memory and the home folder is the work folder's, so
# nothing of the user's is read or written.
#
#   atspi_enabled          the launcher says IsEnabled is true (the session is ready)
#   atspi_python           Debian's python3, which has pyatspi
#
# Needs: dbus-run-session and dbus-send (dbus-daemon, dbus-bin), at-spi2-core, python3-pyatspi.
if [ -z "${ZEQ_ATSPI_SESSION:-}" ]; then
    export ZEQ_ATSPI_SESSION=yes GSETTINGS_BACKEND=memory
    unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS GTK_MODULES NO_AT_BRIDGE
    exec dbus-run-session -- bash "$0" "$@"
fi
atspi_session_here=$(dirname "${BASH_SOURCE[0]}")
source "$atspi_session_here/../support/x11/session.sh"

new_work_folder
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The services the bus starts (the launcher, the registry) get the same folders: the launcher puts
# the accessibility bus's socket in XDG_RUNTIME_DIR, or else in ~/.cache, which sessions of the
# same user running at once would share, each removing the other's socket when it ends.
dbus-update-activation-environment HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME GSETTINGS_BACKEND
x11_start
english_locale

atspi_python=/usr/bin/python3

atspi_bus_call() # METHOD ARGS...: a call to the launcher (started by D-Bus activation at the first)
{
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "$@" 2>&1
}

atspi_enabled()
{
    atspi_bus_call org.freedesktop.DBus.Properties.Get string:org.a11y.Status string:IsEnabled | grep -q "boolean true"
}

# The launcher starts the accessibility bus; switching accessibility on is what the program waits for.
for attempt in $(seq 50); do
    atspi_bus_call org.a11y.Bus.GetAddress | grep -q "unix:" && break
    sleep 0.2
done
atspi_bus_call org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
check "the AT-SPI bus launcher runs with accessibility on" 'atspi_enabled'
