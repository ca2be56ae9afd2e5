// Notification of HID devices coming and going, as the operating system reports them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zeq::platform
{

/** One change of the system's HID device nodes. */
struct HidChange
{
    enum class Kind
    {
        added,   ///< a new node
        removed, ///< a node that has gone
        changed  ///< a node whose attributes (its access rights among them) may have changed
    };

    Kind kind = Kind::added;
    std::string path;        ///< the node's path as the node list names it (HidNodeList.h)
    bool identified = false; ///< the three numbers below were read from the event (added only)
    std::int32_t vendorID = 0;
    std::int32_t productID = 0;
    std::int32_t releaseNumber = 0; ///< bcdDevice of a USB device; 0 for other buses
    std::string port;               ///< (added) where it is plugged (HidDeviceInfo::port); may be empty
    std::string serial;             ///< (added) its USB serial number string; may be empty
};

/** Watches the system's HID device nodes and reports each change on a thread of its own.
    One implementation per platform (native/); none where the platform has no such notification
    (the native host then re-enumerates at a slow pace instead). */
class HidChangeMonitor
{
public:
    /** Runs on the monitor's thread, one call at a time. */
    using Listener = std::function<void (const HidChange& change)>;

    /** Stops the thread and waits for it; no listener call runs after it returns. */
    virtual ~HidChangeMonitor() = default;
};

/** Starts a monitor that calls listener for every change, or returns nullptr when the platform
    offers none or it cannot be opened. The monitor is receiving when this returns, so a scan made
    afterwards misses no change. Where the system applies access rules to new nodes (udev), the
    changes are reported once those rules have been applied, so an added node already carries
    the access it will have. */
std::unique_ptr<HidChangeMonitor> createHidChangeMonitor (HidChangeMonitor::Listener listener);

} // namespace zeq::platform
