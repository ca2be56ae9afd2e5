// `zequpd flash`: updates the attached ZEQ-470 from an update file, as the updater's window does.
#pragma once

#include "DeviceCommands.h"
#include "FlashOptions.h"

namespace zeq::tool
{

/** Runs `zequpd flash` with the options the command table read. As runDeviceCommand. */
int runFlash (const FlashOptions& options, Environment& env);

} // namespace zeq::tool
