#include "DeviceCommands.h"

#include "AttachedDevices.h"
#include "CommandTable.h"
#include "DeviceIds.h"
#include "Flash.h"
#include "FlashReport.h"
#include "OnMessageThread.h"
#include "Usage.h"

#include "JsonText.h"
#include "hid/HidNodeAccess.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace zeq::tool
{

namespace
{
/** How long `devices` waits for the system to settle a device's access: the host's grace for a
    new node, and then its next look, which calls the node denied. */
constexpr int accessSettleMs = static_cast<int> (zeq::platform::hidAccessGrace.count()) + 500;

const std::string noDevice = "no ZEQ-470 is attached";

void printDevices (const std::vector<zeq::platform::HidDeviceInfo>& devices, bool json, std::ostream& out, std::ostream& err)
{
    if (json)
    {
        nlohmann::json doc { { "devices", nlohmann::json::array() } };
        for (const auto& d : devices)
        {
            const auto problem = accessProblem (d);
            nlohmann::json device { { "path", d.path }, { "release", d.releaseNumber } };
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

    bool accessProblems = false; // the udev rule is the fix for these, not for a device in use
    for (const auto& d : devices)
    {
        const auto problem = accessProblem (d);
        accessProblems = accessProblems || (! problem.empty() && d.access != zeq::platform::HidAccess::inUse);
        const std::string state = d.access == zeq::platform::HidAccess::inUse ? "in use, " + problem
                                : problem.empty()                             ? std::string ("read/write: yes")
                                                                              : "read/write: no, " + problem;
        out << d.path << "  ZEQ-470  firmware " << versionText (versionOfRelease (d.releaseNumber)) << "  " << state << "\n";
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

/** A usage error of flash: with --json its result event, as flash's JSON always ends. */
int flashUsageError (const std::string& reason, bool json, Environment& env)
{
    if (! json)
        return reportUsageError (Command::flash, reason, false, env.out, env.err);
    makeJsonReport (env.out, env.err)->result (FlashResult { exitUsage, "usage", reason });
    env.err << tryHelpText (Command::flash);
    return exitUsage;
}
} // namespace

int runDeviceCommand (const CommandLine& line, Environment& env)
{
    const bool run = line.outcome == CommandLine::Outcome::run;
    if (run && line.command == Command::devices)
        return runDevices (line.devices, env);
    if (run && line.command == Command::flash && ! line.flash.yes && ! env.inIsTerminal)
        return flashUsageError ("with no terminal to confirm the update on, flash needs --yes", line.json, env);
    if (run && line.command == Command::flash)
        return runFlash (line.flash, env);
    if (line.outcome == CommandLine::Outcome::usageError && line.command == Command::flash)
        return flashUsageError (line.reason, line.json, env);
    return showWithoutRunning (line, env.out, env.err);
}

int runDeviceCommand (const std::vector<std::string>& args, Environment& env)
{
    return runDeviceCommand (parseCommandLine (args), env);
}

} // namespace zeq::tool
