/*
 * Turns the course and outcome of a flash run into output: one JSON object per line for programs,
 * or text for a person. A report receives the run's steps as calls, with the device first, then
 * the transfer's start, sections and progress, and at the end result() and summary(). resultJson()
 * makes the document of one device's outcome, and summarize(), outcomeText() and outcomeLine()
 * work from such documents alone, not from FlashResult. Both report classes remember what they
 * last showed in order to drop repeats, and they take no lock, so their caller must make the calls
 * one at a time.
 */
#include "FlashReport.h"

#include "AttachedDevices.h"
#include "Zequpd.h"

#include "ExitStatus.h"
#include "JsonText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace zeq::tool
{

namespace
{
// The cast matters: a stream or a character format would treat the byte as a character. Two digits
// are the most a byte needs, so 10 gives 0x0A and the text always fits.
std::string hex (std::uint8_t code)
{
    char text[8];
    std::snprintf (text, sizeof text, "0x%02X", static_cast<unsigned> (code));
    return text;
}

std::string seconds (double s)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.1f s", s);
    return text;
}

// The port and serial are left out when the system gave none, so the line never shows a label with
// nothing after it.
std::string deviceLine (const zeq::platform::HidDeviceInfo& d)
{
    return d.path + "  firmware " + versionText (versionOfRelease (d.releaseNumber))
           + (d.port.empty() ? "" : "  port " + d.port) + (d.serial.empty() ? "" : "  serial " + d.serial);
}

/** A version, or null when none is known, with its number beside it. */
void setKnownVersion (nlohmann::json& doc, const std::string& name, int version)
{
    // A negative number means unknown. Both keys are still written, as null, so a reader finds the
    // same keys in each result whether or not the version is known.
    if (version >= 0)
        setVersion (doc, name, version);
    else
        doc[name] = doc[name + "Number"] = nullptr;
}

/** Why the check after the update did not verify it; empty when it did or was not made. */
std::string checkReason (const FlashResult& r)
{
    // These cases leave the run's status and exit code alone: the transfer itself succeeded.
    // otherVersion gives nothing here because the run records it as a failure with a reason of its
    // own.
    switch (r.check)
    {
        case RestartCheck::notBack:
            return "the device did not restart within " + std::to_string (r.verifySeconds) + " s";
        case RestartCheck::unknownDevice:
            return "the system names no port or serial number to know the device again by";
        case RestartCheck::stopped: return "stopped before the device restarted";
        case RestartCheck::off:
        case RestartCheck::verified:
        case RestartCheck::otherVersion: break;
    }
    return {};
}

// Lenient reading: null or a value of another type gives an empty string instead of the exception
// that get() would throw.
std::string text (const nlohmann::json& value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

// As text(), for integers: null or another type gives the fallback. The default of -1 matches the
// negative number that stands for an unknown version.
int number (const nlohmann::json& value, int otherwise = -1)
{
    return value.is_number_integer() ? value.get<int>() : otherwise;
}

} // namespace

// Put before the reason of a failed transfer and cut off again by outcomeText(), which compares
// the exact characters. Both sides must go on using this one constant.
const char* const updateFailedPrefix = "the update failed: ";

std::string groupedDigits (std::uint64_t n)
{
    std::string digits = std::to_string (n);
    // Works from the right, so that an insertion does not move the places still to come: 1234567
    // becomes 1234,567 at index 4, then 1,234,567 at index 1. Stopping above 0 keeps 123 from
    // becoming ,123.
    for (int i = static_cast<int> (digits.size()) - 3; i > 0; i -= 3)
        digits.insert (static_cast<std::size_t> (i), ",");
    return digits;
}

// The block count is used only for an accepted section and the reply code only for a declined one;
// the other argument is ignored.
std::string sectionText (int k, bool accepted, int blocks, std::uint8_t reply)
{
    return "section " + std::to_string (k) + ": "
           + (accepted ? "accepted, " + std::to_string (blocks) + (blocks == 1 ? " block" : " blocks")
                       : "declined (" + hex (reply) + ")");
}

nlohmann::json resultJson (const FlashResult& r)
{
    nlohmann::json e { { "event", "result" },    { "status", r.status }, { "exit", r.exitStatus },
                       { "packets", r.packets }, { "bytes", r.bytes },   { "seconds", r.seconds } };
    // An id of 0 means that no device was chosen, and the key is then null. summarize() relies on
    // this to tell a device's failure from one that came before any device was found.
    e["device"] = r.device.id != 0 ? deviceJson (r.device) : nlohmann::json();
    setKnownVersion (e, "versionBefore", r.versionBefore);
    setKnownVersion (e, "versionAfter", r.versionAfter);
    setKnownVersion (e, "fileVersion", r.fileVersion);
    // Three values: null when no check was asked for, true when the device came back with the
    // file's version, false for every other outcome of the check.
    e["verified"] = r.check == RestartCheck::off ? nlohmann::json()
                                                 : nlohmann::json (r.check == RestartCheck::verified);
    // The run's own reason goes first. A completed update has none, so an unverified one gets the
    // check's explanation here while its status stays complete.
    const auto why = r.reason.empty() ? checkReason (r) : r.reason;
    e["reason"] = why.empty() ? nlohmann::json() : nlohmann::json (why);
    // Unlike the keys above, fix and devices are present only when they have content, so readers
    // must allow for their absence.
    if (! r.fix.empty())
        e["fix"] = r.fix;
    if (! r.devices.empty())
    {
        e["devices"] = nlohmann::json::array();
        for (const auto& d : r.devices)
        {
            auto device = deviceJson (d);
            setVersion (device, "version", versionOfRelease (d.releaseNumber));
            e["devices"].push_back (device);
        }
    }
    return e;
}

nlohmann::json RunSummary::json() const
{
    nlohmann::json e {
        { "event", "summary" }, { "devices", devices }, { "complete", complete },          { "verified", verified },
        { "failed", failed },   { "skipped", skipped }, { "failedDevices", failedDevices }
    };
    setResult (e, status, exitStatus, reason);
    return e;
}

// The same three statuses that summarize() keeps out of its failures: updated, or with no need to
// be. A new status of this sort has to be added in both places.
bool isGoodStatus (const std::string& status)
{
    return status == "complete" || status == "current" || status == "newer";
}

// Counts first, then picks the overall status. With several false and one result, the summary
// repeats that result's status, exit code and reason; otherwise a stop outranks failures, and
// failures outrank success. The counts are filled in whichever way it ends.
RunSummary summarize (const std::vector<nlohmann::json>& results, bool several, bool stopped)
{
    RunSummary s;
    std::string failedLabels;
    for (const auto& r : results)
    {
        const auto status = text (member (r, "status"));
        // A result without a device adds to neither the device count nor the failures, as there is
        // nothing to name in failedDevices.
        const bool named = member (r, "device").is_object();
        s.devices += named ? 1 : 0;
        if (status == "complete")
        {
            ++s.complete;
            // Comparing with true also covers null and false: a device that was updated but not
            // checked, or not seen again, counts as complete and not as verified.
            s.verified += r.value ("verified", nlohmann::json()) == true ? 1 : 0;
        }
        else if (status == "current" || status == "newer")
            ++s.skipped;
        else if (named)
        {
            ++s.failed;
            s.failedDevices.push_back (member (r, "device"));
            const auto& d = member (r, "device");
            // The port is preferred as the label and the path stands in when the port is not a
            // string, the same choice as in outcomeLine().
            failedLabels += (failedLabels.empty() ? "" : ", ")
                            + (member (d, "port").is_string() ? text (member (d, "port")) : text (member (d, "path")));
        }
    }
    if (! several && results.size() == 1)
    {
        // A result without a usable exit code counts as failed, so a damaged document cannot pass
        // for success.
        s.exitStatus = number (member (results.front(), "exit"), exitFailed);
        s.status = text (member (results.front(), "status"));
        s.reason = text (member (results.front(), "reason"));
        return s;
    }
    if (stopped)
    {
        s.exitStatus = exitInterrupted;
        s.status = "interrupted";
        s.reason = "interrupted: every device in progress was stopped";
    }
    else if (s.failed > 0)
    {
        s.exitStatus = exitSomeFailed;
        s.status = "some-failed";
        s.reason = std::to_string (s.failed) + " of " + std::to_string (s.devices)
                   + " ZEQ-470s not updated: " + failedLabels;
    }
    else
    {
        s.exitStatus = exitSuccess;
        s.status = "complete";
    }
    return s;
}

std::string outcomeText (const nlohmann::json& r)
{
    const auto status = text (member (r, "status"));
    const auto reason = text (member (r, "reason"));
    if (status == "complete")
    {
        const auto& verified = member (r, "verified");
        // Null means that no check was made, which is not the same as a check that failed, so
        // nothing is said about verification.
        if (verified.is_null())
            return "complete";
        return verified == true ? "complete, verified" : "complete, not verified (" + reason + ")";
    }
    if (status == "current")
        return "already current";
    if (status == "newer")
        return "newer than the file (" + text (member (r, "fileVersion")) + ")";
    // The one line names the failure; "the update failed: " would say it twice.
    const std::string prefix = updateFailedPrefix;
    // A reason that is shorter than the prefix or starts otherwise stays whole. "the update
    // failed: no reply" with status failed ends as "failed: no reply".
    const auto why = reason.compare (0, prefix.size(), prefix) == 0 ? reason.substr (prefix.size()) : reason;
    std::string name = status == "in-use" ? "in use" : status == "no-access" ? "no access" : status;
    return why.empty() ? name : name + ": " + why;
}

// Builds, in this order, the port or path, the serial, a colon, the versions and the outcome. A
// device on port 1-4 that was updated and checked reads "1-4:", the old version, an arrow, the new
// version, then "complete, verified".
std::string outcomeLine (const nlohmann::json& r)
{
    const auto& d = member (r, "device");
    std::string line = ! d.is_object()                  ? std::string ("ZEQ-470")
                       : member (d, "port").is_string() ? text (member (d, "port"))
                                                        : text (member (d, "path"));
    if (d.is_object() && member (d, "serial").is_string())
        line += " serial " + text (member (d, "serial"));
    line += ":";
    const auto status = text (member (r, "status"));
    const int before = number (member (r, "versionBeforeNumber"));
    if (before >= 0)
    {
        line += " " + versionText (before);
        // The arrow is kept for runs that set out to update. A device that was skipped, in use or
        // without access shows only the version it has.
        const bool attempted = status == "complete" || status == "failed" || status == "interrupted";
        const int after = number (member (r, "versionAfterNumber"));
        const int file = number (member (r, "fileVersionNumber"));
        // What the device reported after its restart wins over the file's version, so a device
        // that came back with another version shows that one and not the one intended.
        if (attempted && (after >= 0 || file >= 0))
            line += " -> " + versionText (after >= 0 ? after : file);
    }
    return line + " " + outcomeText (r);
}

namespace
{
//==============================================================================
class JsonReport final : public FlashReport
{
public:
    JsonReport (std::ostream& o, std::ostream& e)
        : out (o),
          err (e)
    {
    }

    // JSON output has no event for the wait; its first line comes later.
    void waiting (const std::string&, int) override {}

    // Writes nothing itself: emit() adds the stored device to each later event, so that lines from
    // several devices can be told apart.
    void identify (const zeq::platform::HidDeviceInfo& d) override { device = deviceJson (d); }

    void found (const FoundDevice& d) override
    {
        nlohmann::json e { { "event", "found" }, { "path", d.path }, { "release", d.release } };
        setVersion (e, "deviceVersion", d.deviceVersion);
        setVersion (e, "fileVersion", d.fileVersion);
        e["file"] = d.file;
        emit (e);
    }

    void started (int fileVersion, std::uint32_t totalLength) override
    {
        nlohmann::json e { { "event", "start" } };
        setVersion (e, "fileVersion", fileVersion);
        e["totalLength"] = totalLength;
        emit (e);
    }

    void section (int k, bool accepted, int blocks, std::uint8_t reply) override
    {
        nlohmann::json e { { "event", "section" },
                           { "section", k },
                           { "status", accepted ? "accepted" : "declined" },
                           { "reply", hex (reply) } };
        if (accepted)
            e["blocks"] = blocks;
        emit (e);
    }

    void progress (int percent, const zeq::transfer::TransferStep& at) override
    {
        // Many blocks can round to the same percentage, and only a change is worth an event. As
        // lastPercent starts at -1, the first 0 is written too.
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        nlohmann::json e { { "event", "progress" }, { "percent", percent } };
        // Other steps carry no block position, so their progress events have the percentage alone.
        if (at.kind == zeq::transfer::TransferStep::Kind::dataBlock)
        {
            e["section"] = at.section;
            e["block"] = at.block;
            e["blocks"] = at.blocks;
        }
        emit (e);
    }

    void finishing (bool busy, int percent) override
    {
        emit ({ { "event", "finish" }, { "status", busy ? "busy" : "finished" }, { "percent", percent } });
    }

    void verifying (const FlashResult&, int seconds) override
    {
        emit ({ { "event", "verify" }, { "status", "waiting" }, { "seconds", seconds } });
    }

    void result (const FlashResult& r) override
    {
        // The result names its device itself (null when none was chosen).
        out << jsonText (resultJson (r)) << "\n";
        out.flush();
        // Only the run's own reason goes to the error stream. Why a completed update was not
        // verified stands in the JSON result alone.
        if (! r.reason.empty())
            err << "zequpd: " << r.reason << "\n";
    }

    void summary (const RunSummary& s) override
    {
        // Bypasses emit(), which would add the identified device to an event that speaks for the
        // whole run.
        out << jsonText (s.json()) << "\n";
        out.flush();
    }

private:
    // Takes the event by value because it adds the device to it. The flush lets a program reading
    // through a pipe see each event as it happens.
    void emit (nlohmann::json event)
    {
        if (! device.is_null())
            event["device"] = device;
        out << jsonText (event) << "\n";
        out.flush();
    }

    std::ostream& out;
    std::ostream& err;
    nlohmann::json device; ///< null until identified
    int lastPercent = -1;
};

//==============================================================================
class TextReport final : public FlashReport
{
public:
    TextReport (std::ostream& o, std::ostream& e, ProgressText p)
        : out (o),
          err (e),
          terminal (p == ProgressText::inPlace),
          tenths (p == ProgressText::everyTenPercent)
    {
    }

    // Gives the cursor back even when the report is destroyed without a result; after result() it
    // does nothing.
    ~TextReport() override { endLine(); }

    void waiting (const std::string& path, int seconds) override
    {
        out << "Waiting up to " << seconds << " s for "
            << (path.empty() ? std::string ("a ZEQ-470") : deviceName (path)) << " ...\n";
        out.flush();
    }

    void identify (const zeq::platform::HidDeviceInfo&) override {}

    void found (const FoundDevice& d) override
    {
        // The ready screen's two lines, in its words.
        out << (d.path.empty() ? "ZEQ-470" : "ZEQ-470 at " + d.path) << "\n"
            << "Current Version: Ver. " << versionText (d.deviceVersion) << "\n"
            << "Update Version: Ver. " << versionText (d.fileVersion) << "\n";
        out.flush();
    }

    void started (int fileVersion, std::uint32_t totalLength) override
    {
        if (! terminal)
        {
            out << "Updating to " << versionText (fileVersion) << ": " << groupedDigits (totalLength)
                << " bytes in 7 sections\n";
            out.flush();
        }
        // Without a terminal draw() returns at once and shownPercent stays at -1, so a first data
        // block at 0 % still gets its line in the mode with a line per change.
        draw (0, "start");
    }

    void section (int k, bool accepted, int blocks, std::uint8_t reply) override
    {
        if (terminal)
            draw (shownPercent, "section " + std::to_string (k) + " of 7" + (accepted ? "" : " declined"));
        else
        {
            out << sectionText (k, accepted, blocks, reply) << "\n";
            out.flush();
        }
    }

    void progress (int percent, const zeq::transfer::TransferStep& at) override
    {
        if (terminal)
        {
            // A step that is not a data block keeps the label already shown and moves only the
            // percentage.
            draw (percent, at.kind == zeq::transfer::TransferStep::Kind::dataBlock
                               ? "section " + std::to_string (at.section) + " of 7"
                               : where);
            return;
        }
        // While finishing, the finish lines carry the percentage. In plain mode a line comes at
        // each further tenth only, so that a screen reader is not read a number per packet.
        const bool due = tenths ? percent / 10 > std::max (shownPercent, 0) / 10 : percent != shownPercent;
        if (due && at.kind == zeq::transfer::TransferStep::Kind::dataBlock)
        {
            out << "progress " << (tenths ? percent / 10 * 10 : percent) << " %\n";
            out.flush();
            shownPercent = percent;
        }
        // Outside plain mode the percentage is noted even when no line was due. Plain mode notes
        // it only with a line, so a tenth passed during another step is still told at the next
        // data block.
        if (! tenths)
            shownPercent = percent;
    }

    void finishing (bool busy, int percent) override
    {
        if (terminal)
            draw (percent, busy ? "finishing" : "finished");
        else
        {
            out << "finish: " << (busy ? "busy" : "done") << ", " << percent << " %\n";
            out.flush();
        }
    }

    void verifying (const FlashResult& r, int waitSeconds) override
    {
        completed (r);
        out << "Waiting up to " << waitSeconds << " s for the device to restart with " << versionText (r.fileVersion)
            << " ...\n";
        out.flush();
    }

    void result (const FlashResult& r) override
    {
        endLine();
        // A device that came back with another version makes the run fail, yet its transfer did
        // complete, so that line is still due before the error.
        if (r.status == "complete" || r.check == RestartCheck::otherVersion)
            completed (r);
        if (r.status == "current" || r.status == "newer")
        {
            out << "Not updated: " << deviceName (r.device.path)
                << (r.status == "current" ? " already has the file's version, " + versionText (r.fileVersion)
                                          : " has " + versionText (r.versionBefore) + ", newer than the file's "
                                                + versionText (r.fileVersion))
                << "; nothing was sent\n";
            out.flush();
            return;
        }
        // An update that could not be verified still ends here, on standard output: only a failed
        // status goes to the error stream.
        if (r.exitStatus == 0)
        {
            if (r.check == RestartCheck::verified)
                out << "verified: the device now reports " << versionText (r.versionAfter) << "\n";
            else if (r.check != RestartCheck::off)
                out << "complete, not verified (" << checkReason (r) << ")\n";
            out.flush();
            return;
        }
        err << "zequpd: " << r.reason << "\n";
        for (const auto& d : r.devices)
            err << "  " << deviceLine (d) << "\n";
        err << r.fix;
        err.flush();
    }

    void summary (const RunSummary&) override {}

private:
    static constexpr int barWidth = 40;

    /** The line of a completed transfer, once. */
    void completed (const FlashResult& r)
    {
        // Both verifying() and result() call this; the flag keeps a run with a restart check from
        // printing the line twice.
        if (toldComplete)
            return;
        toldComplete = true;
        out << "Update complete: " << groupedDigits (r.bytes) << " bytes in " << groupedDigits (r.packets)
            << " packets, " << seconds (r.seconds) << "\n";
        out.flush();
    }

    /** Redraws the progress line when what it shows has changed. */
    void draw (int percent, const std::string& at)
    {
        // An unchanged line is not written again. The drawn flag forces the first drawing,
        // whatever the remembered values are.
        if (! terminal || (drawn && percent == shownPercent && at == where))
            return;
        shownPercent = percent;
        where = at;
        // Integer division rounds down: 33 % fills 13 of 40 places. The limits keep both counts
        // below from going negative, which as string lengths would turn into huge sizes.
        const int filled = std::max (0, std::min (barWidth, percent * barWidth / 100));
        if (! drawn)
            out << "\x1b[?25l"; // no cursor flickering over the bar
        drawn = true;
        out << "\r[" << std::string (static_cast<std::size_t> (filled), '#')
            << std::string (static_cast<std::size_t> (barWidth - filled), '-') << "] ";
        char number[8];
        std::snprintf (number, sizeof number, "%3d %%", percent);
        // The number is padded to three places so that the label does not shift, and the closing
        // sequence erases what a longer earlier label left behind.
        out << number << "  " << at << "\x1b[K";
        out.flush();
    }

    /** Ends the progress line and shows the cursor again. */
    void endLine()
    {
        // Nothing drawn means that the cursor was never hidden, so line output gets no escape
        // codes. Clearing the flag makes a second call harmless.
        if (! drawn)
            return;
        drawn = false;
        out << "\n\x1b[?25h";
        out.flush();
    }

    std::ostream& out;
    std::ostream& err;
    const bool terminal;
    const bool tenths; // plain mode: the progress at each further 10 %
    bool drawn = false;
    bool toldComplete = false;
    // The percentage last drawn or noted; -1 before the first.
    int shownPercent = -1;
    std::string where;
};
} // namespace

std::unique_ptr<FlashReport> makeJsonReport (std::ostream& out, std::ostream& err)
{
    return std::make_unique<JsonReport> (out, err);
}

std::unique_ptr<FlashReport> makeTextReport (std::ostream& out, std::ostream& err, ProgressText progressText)
{
    return std::make_unique<TextReport> (out, err, progressText);
}

} // namespace zeq::tool
