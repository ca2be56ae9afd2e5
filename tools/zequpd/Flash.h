// `zequpd flash`: updates the attached ZEQ-470 from an update file, as the updater's window does.
#pragma once

#include "DeviceCommands.h"

#include <string>
#include <vector>

namespace zeq::tool
{

/** Runs `zequpd flash` with its arguments (after "flash"). As runDeviceCommand. */
int runFlash (const std::vector<std::string>& args, Environment& env);

} // namespace zeq::tool
