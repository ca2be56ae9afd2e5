// A node's write handle: opened and closed under the platform's HID lock, the report ID first.
#include "hid/HidOutputWriter.h"

#include "hid/HidNodeList.h" // hidSystemLock

#include <algorithm>
#include <utility>

namespace zeq::platform
{

HidOutputWriter::HidOutputWriter (std::string nodePath)
    : path (std::move (nodePath))
{
}

HidOutputWriter::~HidOutputWriter()
{
    if (sink != nullptr)
    {
        // Closing shares the HID library's process-wide state with enumeration, so it happens
        // inside the lock; a writer that never opened skips it.
        const std::lock_guard<std::mutex> hold (hidSystemLock());
        sink.reset();
    }
}

void HidOutputWriter::open()
{
    const std::lock_guard<std::mutex> hold (lock);
    openLocked();
}

HidOutputWriter::Result HidOutputWriter::send (unsigned char reportID, const unsigned char* data, std::size_t length)
{
    const std::lock_guard<std::mutex> hold (lock);
    openLocked();
    if (sink == nullptr)
        return Result::notOpened;

    // The ID takes one byte of its own: 8 data bytes make a 9-byte packet, with the data from
    // index 1.
    packet.resize (length + 1);
    packet[0] = reportID;
    std::copy (data, data + length, packet.begin() + 1);
    return sink->write (packet.data(), packet.size()) ? Result::sent : Result::notTaken;
}

void HidOutputWriter::openLocked()
{
    if (sink != nullptr || openTried)
        return;
    // Set before the attempt, so a failed open also counts and later sends return notOpened at
    // once.
    openTried = true;
    // Taken after the writer's own lock; a caller already holding it would deadlock here.
    const std::lock_guard<std::mutex> hold (hidSystemLock());
    sink = HidReportSink::open (path);
}

} // namespace zeq::platform
