// The ZEQ-470s in the HID host's list, and what the tool says about opening them.
#pragma once

#include "StopRequest.h"
#include "Version.h"
#include "hid/HidHost.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace zeq::tool
{

/** The devices with the ZEQ-470's vendor and product ID (DeviceIds.h) in the host's list, in its
    order; only those at path when path is not empty. The host must keep its list. Any thread. */
std::vector<zeq::platform::HidDeviceInfo> attachedDevices (zeq::platform::HidHost& host, const std::string& path = {});

/** The device as zequpd's JSON names it: {"path": ..., "port": ..., "serial": ...}, a name the
    system does not tell null. */
nlohmann::json deviceJson (const zeq::platform::HidDeviceInfo& device);

/** "the ZEQ-470 at PATH", or "the ZEQ-470" for a host that names no path. */
std::string deviceName (const std::string& path);

/** "granted", "pending" or "denied". */
const char* accessName (zeq::platform::HidAccess access);

/** Why this user may not open the device, e.g. "this user may not open it for reading and writing
    (Permission denied)" (the system's words for its error); empty when access is granted. What
    fixes it is accessFix's (SystemWording.h). */
std::string accessProblem (const zeq::platform::HidDeviceInfo& device);

/** Waits while any ZEQ-470 in the list (at path, when given) has access pending, as the system
    may grant it shortly after the device appears: at most limitMs, looking every 10 ms. Returns
    early when stopped. */
void settleAccess (zeq::platform::HidHost& host, const std::string& path, const StopRequest& stop, int limitMs);

} // namespace zeq::tool
