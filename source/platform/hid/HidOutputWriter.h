// Output reports to one listed device node for the native host: the node's report sink, opened
// once and shared by the senders and the device's reading thread (which opens it early, so the
// first send does not pay for the open), closed when the last of them lets go.
#pragma once

#include "hid/HidReportSink.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zeq::platform
{

/** One node's write handle. Thread-safe: one send or open at a time, the others wait. Held by
    shared_ptr by the host's record of the node and by whoever is using it; the node is closed
    when the last holder lets go. */
class HidOutputWriter
{
public:
    /** How a send went. */
    enum class Result
    {
        sent,      ///< the whole report was taken
        notOpened, ///< the node could not be opened for Output reports
        notTaken   ///< the system did not take the whole report
    };

    /** A writer of the node at path (as the node list names it); nothing is opened yet. */
    explicit HidOutputWriter (std::string path);

    /** Closes the node, if it was opened. */
    ~HidOutputWriter();

    /** Opens the node, once: later calls, and sends, do not try again, whether it opened or not.
        May take a while (the system's open). */
    void open();

    /** Sends reportID and then length bytes of data (length > 0) as one Output report (with ID 0
        only the data reaches the device), opening the node first if that has not been tried. */
    Result send (unsigned char reportID, const unsigned char* data, std::size_t length);

private:
    void openLocked(); // caller holds lock

    const std::string path;
    std::mutex lock;
    std::unique_ptr<HidReportSink> sink; // guarded by lock
    bool openTried = false;              // guarded by lock
    std::vector<unsigned char> packet;   // the report being sent, guarded by lock

    HidOutputWriter (const HidOutputWriter&) = delete;
    HidOutputWriter& operator= (const HidOutputWriter&) = delete;
};

} // namespace zeq::platform
