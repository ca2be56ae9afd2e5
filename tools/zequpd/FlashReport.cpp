#include "FlashReport.h"

#include "AttachedDevices.h"
#include "Zequpd.h"

#include "JsonText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace zeq::tool
{

namespace
{
std::string hex (std::uint8_t code)
{
    char text[8];
    std::snprintf (text, sizeof text, "0x%02X", static_cast<unsigned> (code));
    return text;
}

/** 4194304 as "4,194,304". */
std::string grouped (std::uint64_t n)
{
    std::string digits = std::to_string (n);
    for (int i = static_cast<int> (digits.size()) - 3; i > 0; i -= 3)
        digits.insert (static_cast<std::size_t> (i), ",");
    return digits;
}

std::string seconds (double s)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.1f s", s);
    return text;
}

std::string deviceLine (const zeq::platform::HidDeviceInfo& d)
{
    return d.path + "  firmware " + versionText (versionOfRelease (d.releaseNumber));
}

//==============================================================================
class JsonReport final : public FlashReport
{
public:
    JsonReport (std::ostream& o, std::ostream& e) : out (o), err (e) {}

    void waiting (const std::string&, int) override {}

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
        nlohmann::json e { { "event", "section" }, { "section", k }, { "status", accepted ? "accepted" : "declined" },
                           { "reply", hex (reply) } };
        if (accepted)
            e["blocks"] = blocks;
        emit (e);
    }

    void progress (int percent, const zeq::transfer::TransferStep& at) override
    {
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        nlohmann::json e { { "event", "progress" }, { "percent", percent } };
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

    void result (const FlashResult& r) override
    {
        nlohmann::json e { { "event", "result" }, { "status", r.status }, { "exit", r.exitStatus },
                           { "packets", r.packets }, { "bytes", r.bytes }, { "seconds", r.seconds } };
        e["reason"] = r.reason.empty() ? nlohmann::json() : nlohmann::json (r.reason);
        if (! r.fix.empty())
            e["fix"] = r.fix;
        if (! r.devices.empty())
        {
            e["devices"] = nlohmann::json::array();
            for (const auto& d : r.devices)
            {
                nlohmann::json device { { "path", d.path } };
                setVersion (device, "version", versionOfRelease (d.releaseNumber));
                e["devices"].push_back (device);
            }
        }
        emit (e);
        if (! r.reason.empty())
            err << "zequpd: " << r.reason << "\n";
    }

private:
    void emit (const nlohmann::json& event)
    {
        out << jsonText (event) << "\n";
        out.flush();
    }

    std::ostream& out;
    std::ostream& err;
    int lastPercent = -1;
};

//==============================================================================
class TextReport final : public FlashReport
{
public:
    TextReport (std::ostream& o, std::ostream& e, ProgressText p)
        : out (o), err (e), terminal (p == ProgressText::inPlace), tenths (p == ProgressText::everyTenPercent)
    {
    }

    ~TextReport() override { endLine(); }

    void waiting (const std::string& path, int seconds) override
    {
        out << "Waiting up to " << seconds << " s for " << (path.empty() ? std::string ("a ZEQ-470") : deviceName (path))
            << " ...\n";
        out.flush();
    }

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
            out << "Updating to " << versionText (fileVersion) << ": " << grouped (totalLength) << " bytes in 7 sections\n";
            out.flush();
        }
        draw (0, "start");
    }

    void section (int k, bool accepted, int blocks, std::uint8_t reply) override
    {
        if (terminal)
            draw (shownPercent, "section " + std::to_string (k) + " of 7" + (accepted ? "" : " declined"));
        else
        {
            out << "section " << k << ": "
                << (accepted ? "accepted, " + std::to_string (blocks) + (blocks == 1 ? " block" : " blocks")
                             : "declined (" + hex (reply) + ")")
                << "\n";
            out.flush();
        }
    }

    void progress (int percent, const zeq::transfer::TransferStep& at) override
    {
        if (terminal)
        {
            draw (percent, at.kind == zeq::transfer::TransferStep::Kind::dataBlock ? "section " + std::to_string (at.section) + " of 7" : where);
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

    void result (const FlashResult& r) override
    {
        endLine();
        if (r.exitStatus == 0)
        {
            out << "Update complete: " << grouped (r.bytes) << " bytes in " << grouped (r.packets) << " packets, "
                << seconds (r.seconds) << "\n";
            out.flush();
            return;
        }
        err << "zequpd: " << r.reason << "\n";
        for (const auto& d : r.devices)
            err << "  " << deviceLine (d) << "\n";
        err << r.fix;
        err.flush();
    }

private:
    static constexpr int barWidth = 40;

    /** Redraws the progress line when what it shows has changed. */
    void draw (int percent, const std::string& at)
    {
        if (! terminal || (drawn && percent == shownPercent && at == where))
            return;
        shownPercent = percent;
        where = at;
        const int filled = std::max (0, std::min (barWidth, percent * barWidth / 100));
        if (! drawn)
            out << "\x1b[?25l"; // no cursor flickering over the bar
        drawn = true;
        out << "\r[" << std::string (static_cast<std::size_t> (filled), '#')
            << std::string (static_cast<std::size_t> (barWidth - filled), '-') << "] ";
        char number[8];
        std::snprintf (number, sizeof number, "%3d %%", percent);
        out << number << "  " << at << "\x1b[K";
        out.flush();
    }

    /** Ends the progress line and shows the cursor again. */
    void endLine()
    {
        if (! drawn)
            return;
        drawn = false;
        out << "\n\x1b[?25h";
        out.flush();
    }

    std::ostream& out;
    std::ostream& err;
    const bool terminal;
    const bool tenths;  // plain mode: the progress at each further 10 %
    bool drawn = false;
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
