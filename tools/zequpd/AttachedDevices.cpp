/*
 * Picks the ZEQ-470s out of the HID host's list and words what the host tells about one of them,
 * as JSON or as text for messages. The list walk is the base: settleAccess repeats it on each
 * turn, so it also sees devices that appear or change while it waits. The wording functions work
 * from the values passed in and do not go back to the host.
 */
#include "AttachedDevices.h"

#include "DeviceIds.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace zeq::tool
{
using zeq::platform::HidAccess;
using zeq::platform::HidDeviceInfo;

std::vector<HidDeviceInfo> attachedDevices (zeq::platform::HidHost& host, const std::string& path)
{
    std::vector<HidDeviceInfo> found;
    for (auto d = host.firstDevice(); d.id != 0; d = host.nextDevice (d.id))
        if (d.vendorID == zeq::device::vendorID && d.productID == zeq::device::productID
            && (path.empty() || d.path == path))
            found.push_back (d);
    return found;
}

nlohmann::json deviceJson (const HidDeviceInfo& device)
{
    // A default-constructed json is null, which is how an empty name is written.
    const auto named = [] (const std::string& name) { return name.empty() ? nlohmann::json() : nlohmann::json (name); };
    return { { "path", named (device.path) }, { "port", named (device.port) }, { "serial", named (device.serial) } };
}

std::string deviceName (const std::string& path)
{
    return path.empty() ? "the ZEQ-470" : "the ZEQ-470 at " + path;
}

const char* accessName (HidAccess access)
{
    switch (access)
    {
        case HidAccess::granted: return "granted";
        case HidAccess::pending: return "pending";
        case HidAccess::inUse: return "in use";
        case HidAccess::denied: break;
    }
    return "denied";
}

std::string accessProblem (const HidDeviceInfo& device)
{
    if (device.access == HidAccess::granted)
        return {};
    // Returns before accessError is looked at, so this wording never carries the system's message.
    if (device.access == HidAccess::inUse)
        return "it is being used by another program (the updater's window or another zequpd): close that "
               "program, then try again";
    std::string text = device.access == HidAccess::pending
                           ? "the system has not yet let this user open it for reading and writing"
                           : "this user may not open it for reading and writing";
    if (device.accessError != 0)
        text += " (" + std::system_category().message (device.accessError) + ")"; // errno, or Windows' error code
    return text;
}

void settleAccess (zeq::platform::HidHost& host, const std::string& path, const StopRequest& stop, int limitMs)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);
    while (std::chrono::steady_clock::now() < limit)
    {
        const auto devices = attachedDevices (host, path);
        const bool pending = std::any_of (devices.begin(), devices.end(),
                                          [] (const HidDeviceInfo& d) { return d.access == HidAccess::pending; });
        // With no matching device any_of is false and this returns at once: it does not wait for
        // one to be plugged in. waitFor is both the pause between looks and the way out on a stop.
        if (! pending || stop.waitFor (10))
            return;
    }
}

} // namespace zeq::tool
