// What `zequpd flash` tells while it updates several devices at once (--all, several --device) or
// each as it is plugged in (--each): the children's JSON lines relayed, or text for people (one
// progress line per device redrawn in place on a terminal, plain lines prefixed by the device
// otherwise), a line per finished device and the summary.
#pragma once

#include "FlashReport.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace zeq::tool
{

/** Receives the events of a run of several devices, in order, from the parent's one thread. A
    device is known by the index the parent gave it when it started its child. */
class BenchReport
{
public:
    virtual ~BenchReport() = default;

    /** The devices chosen and about to be started at once, with the file's version (the text
        report lists them with both versions; not when the question listed them already). */
    virtual void chosen (const std::vector<zeq::platform::HidDeviceInfo>& devices, int fileVersion, bool ifOlder) = 0;

    /** Station mode: waiting for devices to be plugged in. */
    virtual void stationWaiting (int fileVersion) = 0;

    /** The child of device index has started. */
    virtual void started (std::size_t index, const zeq::platform::HidDeviceInfo& device) = 0;

    /** One line its child wrote (line) and its JSON (event), which is neither its result nor its
        summary. */
    virtual void childEvent (std::size_t index, const std::string& line, const nlohmann::json& event) = 0;

    /** The device's result event (its child's, or one the parent made for a child that ended
        without one). */
    virtual void deviceResult (std::size_t index, const nlohmann::json& result) = 0;

    /** How the run ended when it never started the devices (no device, invalid file, usage, not
        confirmed), as the one-device flash tells it. */
    virtual void result (const FlashResult& result) = 0;

    /** The run summed up; the last event. */
    virtual void summary (const RunSummary& summary) = 0;
};

/** One JSON object per line on out: the children's lines as they wrote them (each names its
    device), a result per device, then the summary event. */
std::unique_ptr<BenchReport> makeJsonBenchReport (std::ostream& out, std::ostream& err);

/** Text: results and progress on out, problems on err. progressText as for one device; station
    mode (each) shows no progress, only a line per finished device. */
std::unique_ptr<BenchReport> makeTextBenchReport (std::ostream& out, std::ostream& err, ProgressText progressText,
                                                  bool station);

/** The devices with both versions, one a line, as the question and the text report list them:
    "  1-2.3  serial ZEQ0001  1.02 -> 1.23" (with ifOlder: "  1-2.4  1.23 already current, not
    updated"). Each line ends in a newline. */
std::string chosenDevicesText (const std::vector<zeq::platform::HidDeviceInfo>& devices, int fileVersion, bool ifOlder);

/** The summary for people: "4 ZEQ-470s: 3 complete (3 verified), 1 failed: 1-2.4". */
std::string summaryText (const RunSummary& summary);

} // namespace zeq::tool
