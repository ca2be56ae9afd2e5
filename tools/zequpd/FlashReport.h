// What `zequpd flash` tells as it goes: text for people (a progress line redrawn in place on a
// terminal, plain lines otherwise) or one JSON object per event.
#pragma once

#include "transfer/TransferObserver.h"
#include "hid/HidHost.h"

#include <nlohmann/json.hpp>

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
    std::int32_t release = 0; ///< bcdDevice
    int deviceVersion = 0;    ///< as the updater shows it (102 for 1.02)
    int fileVersion = 0;      ///< the update file's version (123 for 1.23)
    std::string file;         ///< the update file's path
};

/** What the check after the update found (--verify). */
enum class RestartCheck
{
    off,           ///< not asked for (--verify 0), or the update did not complete
    verified,      ///< the device came back with the file's version
    otherVersion,  ///< it came back with another version (a failure)
    notBack,       ///< it did not come back within the time (still complete)
    unknownDevice, ///< the system names no port or serial to know it again by (still complete)
    stopped        ///< a stop came before it was back (still complete)
};

/** How a flash command ended, for one device. */
struct FlashResult
{
    int exitStatus = 0;        ///< ExitStatus (ExitStatus.h)
    std::string status;        ///< "complete", "failed", "current", "newer", "in-use", "no-access", "gone",
                               ///< "interrupted", "not-confirmed", "invalid-file", "usage", "unreadable-file",
                               ///< "no-device", "several-devices"
    std::string reason;        ///< one line; empty when complete
    std::string fix;           ///< what to do about it (several lines), or empty
    std::uint64_t packets = 0; ///< packets sent to the device
    std::uint64_t bytes = 0;   ///< section data bytes the device accepted
    double seconds = 0.0;      ///< from the start packet to the end
    std::vector<zeq::platform::HidDeviceInfo>
        devices; ///< several-devices, or a --device that names none: those attached

    zeq::platform::HidDeviceInfo device; ///< the device it was for; id 0 when none was chosen
    int versionBefore = -1;              ///< the device's version before the update (-1: none known)
    int fileVersion = -1;                ///< the update file's version (-1: not read)
    int versionAfter = -1;               ///< what the device reports after its restart (-1: not seen)
    RestartCheck check = RestartCheck::off;
    int verifySeconds = 0; ///< how long the check waited for the restart
};

/** How the reason of a transfer that failed begins: "the update failed: section 3, ...". */
extern const char* const updateFailedPrefix;

/** A count as the text reports write it: 4194304 as "4,194,304". */
std::string groupedDigits (std::uint64_t n);

/** The device's answer to a section request as a plain line says it: "section 3: accepted, 147
    blocks", "section 2: declined (0xFA)". */
std::string sectionText (int k, bool accepted, int blocks, std::uint8_t reply);

/** The result as its JSON event: {"event": "result", "device": ..., "status", "exit",
    "versionBefore", "versionAfter", "fileVersion" (each with its Number), "verified", "reason",
    "packets", "bytes", "seconds", and "fix" and "devices" when there are such}. */
nlohmann::json resultJson (const FlashResult& result);

/** What a run of one device or several sums up to: the summary event's counts, read from the
    results' JSON events (resultJson, or a child's line). */
struct RunSummary
{
    int devices = 0; ///< results that name a device
    int complete = 0;
    int verified = 0;                          ///< complete and came back with the file's version
    int failed = 0;                            ///< named a device and neither completed nor were current or newer
    int skipped = 0;                           ///< --if-older: current or newer, nothing sent
    std::vector<nlohmann::json> failedDevices; ///< their device objects
    int exitStatus = 0;
    std::string status; ///< a name for how the run ended, as every command's last object has one
    std::string reason; ///< null in JSON when empty

    /** The summary event: {"event": "summary", "devices", "complete", "verified", "failed",
        "skipped", "failedDevices", "status", "exit", "reason"}. */
    nlohmann::json json() const;
};

/** Sums up results (result events). One result of a one-device run gives its own exit status and
    status; with several (several is true: a run of many devices, whatever their number) 0 when
    every device completed or was current or newer, exitSomeFailed when some did not, and
    exitInterrupted when stopped. */
RunSummary summarize (const std::vector<nlohmann::json>& results, bool several, bool stopped);

/** Whether a result event's status counts as done well: complete, current or newer. */
bool isGoodStatus (const std::string& status);

/** A result as one line for people, labelled by its device: "1-2.3 serial ABC123: 1.02 -> 1.23
    complete, verified", "1-2.4: 1.02 -> 1.23 failed: section 3, block 2 of 3: ...", "1-2.5:
    1.23 already current". result is a result event. */
std::string outcomeLine (const nlohmann::json& result);

/** The outcome part of outcomeLine, without the device and versions: "complete, verified",
    "complete, not verified (the device did not restart within 10 s)", "already current". */
std::string outcomeText (const nlohmann::json& result);

/** Receives the events of one flash command, in order, from the command's thread (progress also
    from the transfer worker, which is the same thread). */
class FlashReport
{
public:
    virtual ~FlashReport() = default;

    /** Waiting up to seconds for the device (named so, when given). */
    virtual void waiting (const std::string& path, int seconds) = 0;
    /** The device the command works on from now on: every later event names it. */
    virtual void identify (const zeq::platform::HidDeviceInfo& device) = 0;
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
    /** The update completed; the device is watched for seconds for its restart (result has the
        transfer's figures). */
    virtual void verifying (const FlashResult& result, int seconds) = 0;
    /** The end; also restores the terminal (the progress line ends, the cursor shows again). */
    virtual void result (const FlashResult& result) = 0;
    /** After the result: the run summed up (with --json, the summary event). */
    virtual void summary (const RunSummary& summary) = 0;
};

/** One JSON object per line on out: {"event": "found" | "start" | "section" | "progress" |
    "finish" | "verify" | "result" | "summary", ...}, each with the device once identified; the
    reason of a failure also goes to err as one line. */
std::unique_ptr<FlashReport> makeJsonReport (std::ostream& out, std::ostream& err);

/** How the text report shows the progress. */
enum class ProgressText
{
    inPlace,        ///< a terminal: one line redrawn in place, the cursor hidden meanwhile
    everyChange,    ///< a file or a pipe: a plain line per change of the percentage
    everyTenPercent ///< for screen readers (plain mode): a plain line at each further 10 %, and no
                    ///< carriage return or control sequence anywhere
};

/** Text: results on out, problems on err, the progress as progressText says. */
std::unique_ptr<FlashReport> makeTextReport (std::ostream& out, std::ostream& err, ProgressText progressText);

} // namespace zeq::tool
