// What zequpd says that differs between systems: the names of the events that stop it, and what
// lets a user open the device. One implementation per system (native/linux_SystemWording.cpp,
// native/windows_SystemWording.cpp), chosen in CMakeLists.txt.
#pragma once

#include <string>

namespace zeq::tool
{

/** The events that stop a device command, as the help and the exit statuses' table name them
    ("SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE"). */
const char* stopEventNames();

/** What lets the user open the device (on Linux the udev rule and a replug): several lines, each
    indented by two spaces and ending in a newline. */
std::string accessFix();

/** The help's note on a device this user may not open. */
const char* accessNote();

} // namespace zeq::tool
