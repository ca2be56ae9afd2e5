/*
 * Dispatches the device commands and carries out `devices` itself, while `flash` goes to runFlash
 * with the remaining arguments. A `devices` run checks its arguments before it touches the host,
 * then builds the list, waits for access to settle, copies the matching entries and releases the
 * list. Only then does it print, from the copy, as JSON or as text lines. Listings go to env.out,
 * problems to env.err, and the result becomes the exit status.
 */
#include "DeviceCommands.h"

#include "AttachedDevices.h"
#include "DeviceIds.h"
#include "Flash.h"
#include "OnMessageThread.h"
#include "Zequpd.h"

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

// Returns the bad-usage status so that callers can report and leave in one statement.
int usage (std::ostream& err, const std::string& problem)
{
    err << "zequpd: " << problem << "\n" << usageText;
    return exitBadUsage;
}

void printDevices (const std::vector<zeq::platform::HidDeviceInfo>& devices, bool json, std::ostream& out, std::ostream& err)
{
    if (json)
    {
        // The array is created up front so that an empty result still prints an empty "devices"
        // list rather than lacking the key.
        nlohmann::json doc { { "devices", nlohmann::json::array() } };
        for (const auto& d : devices)
        {
            // Empty when access is granted, which becomes JSON null in "problem".
            const auto problem = accessProblem (d);
            doc["devices"].push_back ({ { "path", d.path },
                                        { "release", d.releaseNumber },
                                        { "version", versionText (versionOfRelease (d.releaseNumber)) },
                                        { "access", accessName (d.access) },
                                        { "readWrite", d.access == zeq::platform::HidAccess::granted },
                                        { "problem", problem.empty() ? nlohmann::json() : nlohmann::json (problem) } });
        }
        out << jsonText (doc) << "\n";
        return;
    }

    bool accessProblems = false; // the udev rule is the fix for these, not for a device in use
    for (const auto& d : devices)
    {
        const auto problem = accessProblem (d);
        // Once set it stays set, so one denied or pending device is enough to print the fix, and
        // it is printed once after the whole list.
        accessProblems = accessProblems || (! problem.empty() && d.access != zeq::platform::HidAccess::inUse);
        // Three forms: "in use, ..." with the reason, "read/write: yes" when there is no problem,
        // which means access is granted, and "read/write: no, ..." for pending or denied.
        const std::string state = d.access == zeq::platform::HidAccess::inUse ? "in use, " + problem
                                : problem.empty()                             ? std::string ("read/write: yes")
                                                                              : "read/write: no, " + problem;
        out << d.path << "  ZEQ-470  firmware " << versionText (versionOfRelease (d.releaseNumber)) << "  " << state << "\n";
    }
    if (accessProblems)
        out << accessFix();
    // Reached only in text mode; with --json an empty array and the exit status tell the same.
    if (devices.empty())
        err << "zequpd: no ZEQ-470 is attached\n";
}

int runDevices (const std::vector<std::string>& args, Environment& env)
{
    bool json = false;
    for (const auto& arg : args)
    {
        // Arguments are taken in order, so --help ends the run even after --json, while an unknown
        // argument ahead of it is reported as bad usage.
        if (arg == "--json")
            json = true;
        else if (arg == "--help" || arg == "-h")
        {
            env.out << devicesHelp;
            return exitComplete;
        }
        else
            return usage (env.err, "devices takes no argument but --json, not " + arg);
    }

    env.host->watchAccessOf (zeq::device::vendorID, zeq::device::productID);
    env.host->buildDeviceList();
    settleAccess (*env.host, {}, env.stop, accessSettleMs);
    // Entries are copied by value, so they can still be printed once the host's list has been
    // released.
    const auto devices = attachedDevices (*env.host);
    onMessageThread ([&env] { env.host->releaseDeviceList(); });

    // Checked after the release, so an interrupted run also gives the list back, and before
    // printing, so it shows no listing that may have been cut off while access was still settling.
    if (env.stop.requested())
    {
        env.err << "zequpd: interrupted\n";
        return exitInterrupted;
    }
    printDevices (devices, json, env.out, env.err);
    return devices.empty() ? exitFailed : exitComplete;
}
} // namespace

int runDeviceCommand (const std::vector<std::string>& args, Environment& env)
{
    if (args.empty())
        return usage (env.err, "no command");

    // Skipping the first element is valid only because the empty case has returned above.
    const std::vector<std::string> rest (args.begin() + 1, args.end());
    if (args[0] == "devices")
        return runDevices (rest, env);
    if (args[0] == "flash")
        return runFlash (rest, env);
    return usage (env.err, "unknown command " + args[0]);
}

} // namespace zeq::tool
