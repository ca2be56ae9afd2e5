// The HID device nodes present on the system, as one enumeration finds them.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zeq::platform
{

/** One HID device node: its path (the platform's name, which the report source, sink and access
    check open) and the device's three descriptor numbers. */
struct HidNode
{
    std::string path;
    std::int32_t vendorID = 0;
    std::int32_t productID = 0;
    std::int32_t releaseNumber = 0; ///< bcdDevice, e.g. 0x0123 for release 1.23
    std::string port;               ///< where it is plugged (HidDeviceInfo::port); may be empty
    std::string serial;             ///< its USB serial number string (UTF-8); may be empty
};

/** Every HID device node present, each path once (a device with several top-level collections
    is listed with its first). One implementation per platform (hidapi on Linux, SetupAPI and
    hid.dll on Windows). Call with hidSystemLock held. */
std::vector<HidNode> listHidNodes();

/** Serialises what shares process-wide state in the platform's HID library: enumeration, and
    opening and closing device nodes. Each open node is used by one thread at a time and needs no
    further lock. */
std::mutex& hidSystemLock();

} // namespace zeq::platform
