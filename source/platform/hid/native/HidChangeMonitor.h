// Notification of HID devices coming and going, as the operating system reports them.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zeq::platform
{

/** Watches the system's HID device nodes and reports each change on a thread of its own.
    One implementation per platform; none where the platform has no such notification (the
    native host then re-enumerates at a slow pace instead). */
class HidChangeMonitor
{
public:
    /** added: true for a new node, false for a node that has gone; path: the node's path as
        hidapi names it (e.g. /dev/hidraw3). Runs on the monitor's thread. */
    using Listener = std::function<void (bool added, const std::string& path)>;

    /** Stops the thread and waits for it; no listener call runs after it returns. */
    virtual ~HidChangeMonitor() = default;
};

/** Starts a monitor that calls listener for every change, or returns nullptr when the platform
    offers none or it cannot be opened. The monitor is receiving when this returns, so a scan made
    afterwards misses no change. */
std::unique_ptr<HidChangeMonitor> createHidChangeMonitor (HidChangeMonitor::Listener listener);

} // namespace zeq::platform
