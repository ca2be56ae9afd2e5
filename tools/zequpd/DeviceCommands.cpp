#include "DeviceCommands.h"

#include "AttachedDevices.h"
#include "CommandTable.h"
#include "DeviceIds.h"
#include "Bench.h"
#include "Flash.h"
#include "FlashReport.h"
#include "OnMessageThread.h"
#include "SystemWording.h"
#include "Usage.h"

#include "JsonText.h"
#include "hid/HidNodeAccess.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ostream>

namespace zeq::tool
{

namespace
{
/** A release number as the USB descriptor gives it: "0x0102". */
std::string releaseText (std::int32_t release)
{
    char text[16];
    std::snprintf (text, sizeof text, "0x%04X", static_cast<unsigned> (release) & 0xFFFFu);
    return text;
}

/** How long `devices` waits for the system to settle a device's access: the host's grace for a
    new node, and then its next look, which calls the node denied. */
constexpr int accessSettleMs = static_cast<int> (zeq::platform::hidAccessGrace.count()) + 500;

const std::string noDevice = "no ZEQ-470 is attached";

void printDevices (const std::vector<zeq::platform::HidDeviceInfo>& devices, bool json, std::ostream& out,
                   std::ostream& err)
{
    if (json)
    {
        nlohmann::json doc { { "devices", nlohmann::json::array() } };
        for (const auto& d : devices)
        {
            const auto problem = accessProblem (d);
            auto device = deviceJson (d);
            device["release"] = releaseText (d.releaseNumber);
            setVersion (device, "version", versionOfRelease (d.releaseNumber));
            device["access"] = accessName (d.access);
            device["readWrite"] = d.access == zeq::platform::HidAccess::granted;
            device["problem"] = problem.empty() ? nlohmann::json() : nlohmann::json (problem);
            doc["devices"].push_back (device);
        }
        if (devices.empty())
            setResult (doc, "no-device", exitNoDevice, noDevice);
        else
            setResult (doc, "listed", exitSuccess);
        out << jsonText (doc) << "\n";
        if (devices.empty())
            err << "zequpd: " << noDevice << "\n";
        return;
    }

    bool accessProblems = false; // accessFix is the fix for these, not for a device in use
    for (const auto& d : devices)
    {
        const auto problem = accessProblem (d);
        accessProblems = accessProblems || (! problem.empty() && d.access != zeq::platform::HidAccess::inUse);
        const std::string state = d.access == zeq::platform::HidAccess::inUse ? "in use, " + problem
                                  : problem.empty()                           ? std::string ("read/write: yes")
                                                                              : "read/write: no, " + problem;
        out << d.path << "  ZEQ-470  firmware " << versionText (versionOfRelease (d.releaseNumber))
            << (d.port.empty() ? "" : "  port " + d.port) << (d.serial.empty() ? "" : "  serial " + d.serial) << "  "
            << state << "\n";
    }
    if (accessProblems)
        out << accessFix();
    if (devices.empty())
        err << "zequpd: " << noDevice << "\n";
}

int runDevices (const DevicesOptions& options, Environment& env)
{
    env.host->watchAccessOf (zeq::device::vendorID, zeq::device::productID);
    env.host->buildDeviceList();
    settleAccess (*env.host, {}, env.stop, accessSettleMs);
    const auto devices = attachedDevices (*env.host);
    onMessageThread ([&env] { env.host->releaseDeviceList(); });

    if (env.stop.requested())
    {
        if (options.json)
        {
            nlohmann::json doc { { "devices", nlohmann::json::array() } };
            setResult (doc, "interrupted", exitInterrupted, "interrupted");
            env.out << jsonText (doc) << "\n";
        }
        env.err << "zequpd: interrupted\n";
        return exitInterrupted;
    }
    printDevices (devices, options.json, env.out, env.err);
    return devices.empty() ? exitNoDevice : exitSuccess;
}

/** A usage error of flash: with --json its result and summary events, as flash's JSON always
    ends. */
int flashUsageError (const std::string& reason, bool json, Environment& env)
{
    if (! json)
        return reportUsageError (Command::flash, reason, false, env.out, env.err);
    const FlashResult result { exitUsage, "usage", reason };
    auto report = makeJsonReport (env.out, env.err);
    report->result (result);
    report->summary (summarize ({ resultJson (result) }, false, false));
    env.err << tryHelpText (Command::flash);
    return exitUsage;
}

/** What flash's options do not allow together; empty when they go. */
std::string flashOptionsProblem (const FlashOptions& o, bool inIsTerminal)
{
    if (o.each && (o.all || ! o.devices.empty()))
        return "--each updates every ZEQ-470 plugged in: it takes no --all or --device";
    if (o.each && ! o.yes)
        return "--each needs --yes: nobody answers a question per device";
    if (o.count > 0 && ! o.each)
        return "--count goes with --each";
    if (! o.yes && ! inIsTerminal)
        return "with no terminal to confirm the update on, flash needs --yes";
    return {};
}
} // namespace

int runDeviceCommand (const CommandLine& line, Environment& env)
{
    const bool run = line.outcome == CommandLine::Outcome::run;
    if (run && line.command == Command::devices)
        return runDevices (line.devices, env);
    if (run && line.command == Command::flash)
    {
        if (const auto problem = flashOptionsProblem (line.flash, env.inIsTerminal); ! problem.empty())
            return flashUsageError (problem, line.json, env);
        return line.flash.manyDevices() ? runBench (line.flash, env) : runFlash (line.flash, env);
    }
    if (line.outcome == CommandLine::Outcome::usageError && line.command == Command::flash)
        return flashUsageError (line.reason, line.json, env);
    return showWithoutRunning (line, env.out, env.err);
}

int runDeviceCommand (const std::vector<std::string>& args, Environment& env)
{
    return runDeviceCommand (parseCommandLine (args), env);
}

} // namespace zeq::tool
