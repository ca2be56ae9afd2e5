// `zequpd flash` for several devices at once (--all, several --device) and station mode (--each):
// a parent that selects the devices, asks once, starts one child per device (the one-device flash
// of this program, through a DeviceRunner), relays what they tell and sums up.
#pragma once

#include "DeviceCommands.h"
#include "FlashOptions.h"

namespace zeq::tool
{

/** Runs flash for several devices with the options the command table read (options.manyDevices()),
    with env.runner starting the children. The parent holds no device: it only reads the host's
    list, so that each child's device layer takes its own device. As runDeviceCommand. */
int runBench (const FlashOptions& options, Environment& env);

} // namespace zeq::tool
