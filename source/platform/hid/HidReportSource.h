// Reading the input reports of one HID device node.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zeq::platform
{

/** One device node opened for its input reports, read by one thread. */
class HidReportSource
{
public:
    /** Opens the node at path (as the node list names it); nullptr when it cannot be opened. May take a while
        (the kernel's first open of a USB HID device waits for it). */
    static std::unique_ptr<HidReportSource> open (const std::string& path);

    /** Closes the node. No read may be in progress. */
    virtual ~HidReportSource() = default;

    /** Blocks until a report arrives and returns its length (at most size bytes are stored), or
        returns 0 once wake() has been called, or -1 when the device has failed or gone. Idle
        waiting costs no periodic wake-ups where the platform allows it. */
    virtual int read (unsigned char* buffer, std::size_t size) = 0;

    /** Makes the read in progress, and every later one, return 0. Any thread. */
    virtual void wake() = 0;
};

} // namespace zeq::platform
