// What `zequpd flash` tells as it goes: text for people (a progress line redrawn in place on a
// terminal, plain lines otherwise) or one JSON object per event.
#pragma once

#include "transfer/TransferObserver.h"
#include "hid/HidHost.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace zeq::tool
{

/** The device the update goes to, and the two versions the ready screen shows. */
struct FoundDevice
{
    std::string path;
    std::int32_t release = 0;  ///< bcdDevice
    int deviceVersion = 0;     ///< as the updater shows it (102 for 1.02)
    int fileVersion = 0;       ///< the update file's version (123 for 1.23)
    std::string file;          ///< the update file's path
};

/** How a flash command ended. */
struct FlashResult
{
    int exitStatus = 0;          ///< ExitStatus (ExitStatus.h)
    std::string status;          ///< "complete", "failed", "interrupted", "not-confirmed", "invalid-file", "usage",
                                 ///< "unreadable-file", "no-device", "several-devices", "no-access"
    std::string reason;          ///< one line; empty when complete
    std::string fix;             ///< what to do about it (several lines), or empty
    std::uint64_t packets = 0;   ///< packets sent to the device
    std::uint64_t bytes = 0;     ///< section data bytes the device accepted
    double seconds = 0.0;        ///< from the start packet to the end
    std::vector<zeq::platform::HidDeviceInfo> devices; ///< several-devices: those attached
};

/** Receives the events of one flash command, in order, from the command's thread (progress also
    from the transfer worker, which is the same thread). */
class FlashReport
{
public:
    virtual ~FlashReport() = default;

    /** Waiting up to seconds for the device (at path, when given). */
    virtual void waiting (const std::string& path, int seconds) = 0;
    /** The device is ready: its version and the file's. */
    virtual void found (const FoundDevice& device) = 0;
    /** The transfer begins: the start packet goes out next. */
    virtual void started (int fileVersion, std::uint32_t totalLength) = 0;
    /** The device's answer to the request for section k. */
    virtual void section (int k, bool accepted, int blocks, std::uint8_t reply) = 0;
    /** The device's own progress in percent, and where the transfer stands. */
    virtual void progress (int percent, const zeq::transfer::TransferStep& at) = 0;
    /** The device answered the finish request: busy (ask again) or finished. */
    virtual void finishing (bool busy, int percent) = 0;
    /** The end; also restores the terminal (the progress line ends, the cursor shows again). */
    virtual void result (const FlashResult& result) = 0;
};

/** One JSON object per line on out: {"event": "found" | "start" | "section" | "progress" |
    "finish" | "result", ...}; the reason of a failure also goes to err as one line. */
std::unique_ptr<FlashReport> makeJsonReport (std::ostream& out, std::ostream& err);

/** How the text report shows the progress. */
enum class ProgressText
{
    inPlace,         ///< a terminal: one line redrawn in place, the cursor hidden meanwhile
    everyChange,     ///< a file or a pipe: a plain line per change of the percentage
    everyTenPercent  ///< for screen readers (plain mode): a plain line at each further 10 %, and no
                     ///< carriage return or control sequence anywhere
};

/** Text: results on out, problems on err, the progress as progressText says. */
std::unique_ptr<FlashReport> makeTextReport (std::ostream& out, std::ostream& err, ProgressText progressText);

} // namespace zeq::tool
