#include "BenchReport.h"

#include "AttachedDevices.h"
#include "DeviceSelector.h"
#include "Flash.h"
#include "JsonText.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace zeq::tool
{

namespace
{
std::string text (const nlohmann::json& value)
{
    return value.is_string() ? value.get<std::string>() : std::string();
}

int number (const nlohmann::json& value, int otherwise = -1)
{
    return value.is_number_integer() ? value.get<int>() : otherwise;
}

std::string padded (std::string text, std::size_t width)
{
    if (text.size() < width)
        text.resize (width, ' ');
    return text;
}

/** "1-2.3, 1-2.4": the failed devices as labelled. */
std::string labels (const std::vector<nlohmann::json>& devices)
{
    std::string list;
    for (const auto& d : devices)
        list += (list.empty() ? "" : ", ")
                + (member (d, "port").is_string() ? text (member (d, "port")) : text (member (d, "path")));
    return list;
}

//==============================================================================
class JsonBenchReport final : public BenchReport
{
public:
    JsonBenchReport (std::ostream& o, std::ostream& e)
        : out (o),
          err (e),
          single (makeJsonReport (o, e))
    {
    }

    void chosen (const std::vector<zeq::platform::HidDeviceInfo>&, int, bool) override {}
    void stationWaiting (int) override {}
    void started (std::size_t, const zeq::platform::HidDeviceInfo&) override {}

    void childEvent (std::size_t, const std::string& line, const nlohmann::json&) override { emit (line); }

    void deviceResult (std::size_t, const nlohmann::json& result) override { emit (jsonText (result)); }

    void result (const FlashResult& r) override { single->result (r); }

    void summary (const RunSummary& s) override
    {
        emit (jsonText (s.json()));
        if (s.devices > 0 && ! s.reason.empty())
            err << "zequpd: " << s.reason << "\n";
    }

private:
    void emit (const std::string& line)
    {
        out << line << "\n";
        out.flush();
    }

    std::ostream& out;
    std::ostream& err;
    std::unique_ptr<FlashReport> single;
};

//==============================================================================
class TextBenchReport final : public BenchReport
{
public:
    TextBenchReport (std::ostream& o, std::ostream& e, ProgressText p, bool stationMode)
        : out (o),
          err (e),
          inPlace (p == ProgressText::inPlace && ! stationMode),
          tenths (p == ProgressText::everyTenPercent),
          station (stationMode),
          single (makeTextReport (o, e, p))
    {
    }

    ~TextBenchReport() override { endBlock(); }

    void chosen (const std::vector<zeq::platform::HidDeviceInfo>& devices, int fileVersion, bool ifOlder) override
    {
        out << "Updating " << devices.size() << (devices.size() == 1 ? " ZEQ-470" : " ZEQ-470s") << " to "
            << versionText (fileVersion) << ":\n"
            << chosenDevicesText (devices, fileVersion, ifOlder);
        out.flush();
    }

    void stationWaiting (int fileVersion) override
    {
        out << "Waiting for ZEQ-470s: each is updated to " << versionText (fileVersion)
            << " as it is plugged in (Ctrl+C ends) ...\n";
        out.flush();
    }

    void started (std::size_t index, const zeq::platform::HidDeviceInfo& device) override
    {
        if (lines.size() <= index)
            lines.resize (index + 1);
        lines[index].label = deviceLabel (device);
        width = std::max (width, lines[index].label.size());
        if (inPlace)
            redraw();
    }

    void childEvent (std::size_t index, const std::string&, const nlohmann::json& e) override
    {
        if (station || index >= lines.size())
            return;
        auto& line = lines[index];
        const auto event = text (member (e, "event"));
        if (event == "start")
        {
            line.percent = 0;
            line.phase = "start";
            const auto length = member (e, "totalLength");
            tell (line, "start, " + groupedDigits (length.is_number_unsigned() ? length.get<std::uint64_t>() : 0)
                            + " bytes in 7 sections");
        }
        else if (event == "section")
        {
            const bool accepted = member (e, "status") == "accepted";
            line.phase = "section " + std::to_string (number (member (e, "section"), 0)) + " of 7"
                         + (accepted ? "" : " declined");
            const auto reply = static_cast<std::uint8_t> (
                std::strtoul (text (member (e, "reply")).c_str(), nullptr, 16));
            tell (line,
                  sectionText (number (member (e, "section"), 0), accepted, number (member (e, "blocks"), 0), reply));
        }
        else if (event == "progress")
            progress (line, number (member (e, "percent"), 0), e);
        else if (event == "finish")
        {
            const bool busy = member (e, "status") == "busy";
            line.percent = number (member (e, "percent"), line.percent);
            line.phase = busy ? "finishing" : "finished";
            tell (line,
                  std::string ("finish: ") + (busy ? "busy" : "done") + ", " + std::to_string (line.percent) + " %");
        }
        else if (event == "verify")
        {
            line.phase = "complete, waiting up to " + std::to_string (number (member (e, "seconds"), 0))
                         + " s for the restart";
            tell (line, line.phase);
        }
        if (inPlace)
            redraw();
    }

    void deviceResult (std::size_t index, const nlohmann::json& result) override
    {
        const auto outcome = outcomeLine (result);
        if (inPlace && index < lines.size())
        {
            lines[index].outcome = outcome;
            redraw();
            return;
        }
        out << outcome << "\n";
        out.flush();
    }

    void result (const FlashResult& r) override
    {
        endBlock();
        toldResult = true;
        single->result (r);
    }

    void summary (const RunSummary& s) override
    {
        endBlock();
        if (toldResult)
            return; // the run never started: its result said why
        out << summaryText (s) << "\n";
        out.flush();
        if (s.exitStatus != 0 && ! s.reason.empty())
            err << "zequpd: " << s.reason << "\n";
    }

private:
    struct Line
    {
        std::string label;
        int percent = 0;
        std::string phase = "waiting";
        std::string outcome; ///< the result line once the device is done
        int toldPercent = -1;
    };

    static constexpr int barWidth = 24;

    /** A plain line of the device's progress (not on a terminal, where its line shows it). */
    void tell (const Line& line, const std::string& what)
    {
        if (inPlace)
            return;
        out << line.label << ": " << what << "\n";
        out.flush();
    }

    void progress (Line& line, int percent, const nlohmann::json& e)
    {
        line.percent = percent;
        const bool inBlock = e.contains ("block");
        if (inBlock)
            line.phase = "section " + std::to_string (number (member (e, "section"), 0)) + " of 7";
        // As for one device: at each further tenth in plain mode, else at each change, and the
        // finish lines carry the percentage while finishing.
        const bool due = tenths ? percent / 10 > std::max (line.toldPercent, 0) / 10 : percent != line.toldPercent;
        if (! inPlace && inBlock && due)
        {
            tell (line, "progress " + std::to_string (tenths ? percent / 10 * 10 : percent) + " %");
            line.toldPercent = percent;
        }
        if (! tenths)
            line.toldPercent = percent;
    }

    std::string render (const Line& line) const
    {
        if (! line.outcome.empty())
            return line.outcome;
        const int filled = std::max (0, std::min (barWidth, line.percent * barWidth / 100));
        char number[8];
        std::snprintf (number, sizeof number, "%3d %%", line.percent);
        return padded (line.label, width) + "  [" + std::string (static_cast<std::size_t> (filled), '#')
               + std::string (static_cast<std::size_t> (barWidth - filled), '-') + "] " + number + "  " + line.phase;
    }

    /** Draws every device's line again: the cursor back up over the lines drawn before, each
        line rewritten and the rest of it erased. */
    void redraw()
    {
        std::vector<std::string> now;
        for (const auto& line : lines)
            now.push_back (render (line));
        if (now == drawn)
            return;
        std::string text;
        if (drawn.empty())
            text += "\x1b[?25l"; // no cursor flickering over the bars
        else
            text += "\x1b[" + std::to_string (drawn.size()) + "A";
        for (const auto& line : now)
            text += "\r" + line + "\x1b[K\n";
        out << text;
        out.flush();
        drawn = std::move (now);
    }

    /** The lines stay as they are; the cursor shows again. */
    void endBlock()
    {
        if (drawn.empty() || blockEnded)
            return;
        blockEnded = true;
        out << "\x1b[?25h";
        out.flush();
    }

    std::ostream& out;
    std::ostream& err;
    const bool inPlace;
    const bool tenths;
    const bool station;
    std::unique_ptr<FlashReport> single;
    std::vector<Line> lines;
    std::vector<std::string> drawn;
    std::size_t width = 0;
    bool blockEnded = false;
    bool toldResult = false;
};
} // namespace

std::unique_ptr<BenchReport> makeJsonBenchReport (std::ostream& out, std::ostream& err)
{
    return std::make_unique<JsonBenchReport> (out, err);
}

std::unique_ptr<BenchReport> makeTextBenchReport (std::ostream& out, std::ostream& err, ProgressText progressText,
                                                  bool station)
{
    return std::make_unique<TextBenchReport> (out, err, progressText, station);
}

std::string chosenDevicesText (const std::vector<zeq::platform::HidDeviceInfo>& devices, int fileVersion, bool ifOlder)
{
    std::size_t labelWidth = 0, serialWidth = 0;
    for (const auto& d : devices)
    {
        labelWidth = std::max (labelWidth, deviceLabel (d).size());
        serialWidth = std::max (serialWidth, d.serial.empty() ? 0 : d.serial.size() + 7);
    }
    std::string list;
    for (const auto& d : devices)
    {
        const int version = versionOfRelease (d.releaseNumber);
        const auto verdict = ifOlder ? versionVerdict (version, fileVersion) : std::string();
        std::string line = "  " + padded (deviceLabel (d), labelWidth) + "  ";
        if (serialWidth > 0)
            line += padded (d.serial.empty() ? std::string() : "serial " + d.serial, serialWidth) + "  ";
        line += versionText (version);
        line += verdict.empty()        ? " -> " + versionText (fileVersion)
                : verdict == "current" ? " already current, not updated"
                                       : " newer than the file, not updated";
        list += line + "\n";
    }
    return list;
}

std::string summaryText (const RunSummary& s)
{
    std::string line = std::to_string (s.devices) + (s.devices == 1 ? " ZEQ-470: " : " ZEQ-470s: ")
                       + std::to_string (s.complete) + " complete";
    if (s.complete > 0)
        line += " (" + std::to_string (s.verified) + " verified)";
    if (s.skipped > 0)
        line += ", " + std::to_string (s.skipped) + " current or newer (nothing sent)";
    line += ", " + std::to_string (s.failed) + " failed";
    if (s.failed > 0)
        line += ": " + labels (s.failedDevices);
    if (s.status == "interrupted")
        line += "; stopped";
    return line;
}

} // namespace zeq::tool
