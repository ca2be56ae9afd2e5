/*
 * Linux texts for the user: which signals stop the program, and how to get access to the device.
 */
#include "SystemWording.h"

namespace zeq::tool
{

const char* stopEventNames()
{
    // Must match the signals posix_Program.cpp acts on: four taken by sigwait, and SIGPIPE, which
    // its handler passes on as SIGTERM.
    return "SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE";
}

std::string accessFix()
{
    // Whole indented lines, each ending in its own newline, unlike accessNote's bare sentence.
    return "  To let your user open the ZEQ-470, install the udev rule once (70-zeq470.rules: in the\n"
           "  source tree under packaging/udev/, in the tarball under udev/; the .deb installs it):\n"
           "    sudo install -m 644 packaging/udev/70-zeq470.rules /etc/udev/rules.d/\n"
           "    sudo udevadm control --reload-rules\n"
           "    sudo udevadm trigger --subsystem-match=hidraw\n"
           "  then unplug the device and plug it in again. The rule gives access to the user at the\n"
           "  local seat; from a remote login, run zequpd there or as root.\n";
}

const char* accessNote()
{
    return "A device this user may not open needs the udev rule 70-zeq470.rules, which the updater's packages install.";
}

} // namespace zeq::tool
