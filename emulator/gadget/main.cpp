// zeq_gadget_device: the emulated ZEQ-470 as a USB HID gadget (Linux, root).
//
// Creates the gadget in configfs, plugs it in, answers the updater's packets with the shared
// device model on /dev/hidgN, and on exit unplugs, removes the gadget and writes the model's JSON
// report. Plugging and unplugging can be driven by commands, one per line:
//   plug | unplug | report FILE | quit
// With --restart-after it restarts after a finished update as real firmware does: it leaves the
// bus and comes back on the same controller with the update's version as its bcdDevice.
// Progress lines go to standard output ("ready", "plugged", "unplugged", "restarted 0x0123"), so
// a script can wait for them; problems go to standard error. Several can run at once, each with
// its own --name, --udc and --serial.
#include "DeviceIds.h"
#include "DeviceModel.h"
#include "FaultText.h"
#include "GadgetServer.h"
#include "UsbGadget.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace zeq::emulator;
using namespace zeq::emulator::gadget;

namespace
{
// This is a printf format, not plain text: its single %d is filled in by printUsage. A literal
// percent sign added here must be doubled, and another conversion needs another argument there.
const char* usage =
    "usage: zeq_gadget_device [options]\n"
    "  --vid ID, --pid ID     USB vendor and product ID (decimal or 0xHHHH; default: the device's)\n"
    "  --release BCD          release number, bcdDevice (default 0x0100)\n"
    "  --udc NAME             USB device controller (default: the first in /sys/class/udc)\n"
    "  --name NAME            configfs gadget name (default zeq470)\n"
    "  --serial TEXT          USB serial number string (default 000001)\n"
    "  --no-modules           do not modprobe the gadget and HID modules\n"
    "  --unplugged            start unplugged (plug with the plug command)\n"
    "  --keep-session         come back from an unplug fault with the update session as it\n"
    "                         was (a self-powered device whose USB link dropped); by default\n"
    "                         the device starts over and waits for a start packet\n"
    "  --commands FILE        read commands from FILE, one per line: plug, unplug,\n"
    "                         report FILE, quit (a FIFO stays open until quit; - is\n"
    "                         standard input, whose end quits)\n"
    "  --report FILE          write the device model's JSON report to FILE on exit\n"
    "  --decline K            decline section K (1..7); repeatable\n"
    "  --busy N               answer the finish request busy N times first\n"
    "  --fault STEP=ACTION[,always]  a fault, fired the first time STEP is seen (every time\n"
    "                         with ,always); repeatable. STEP: start, section:K, block:K:I,\n"
    "                         block:K:last, finish:N (I, N from 0). ACTION: wrong:CODE,\n"
    "                         silent, late:MS, unplug:MS, unplug:never.\n"
    "                         e.g. block:3:last=wrong:0xFD, block:2:5=unplug:3000\n"
    "  --restart-after MS     restart after a finished update: MS after the host has the\n"
    "                         finished reply, leave the bus, and come back on the same\n"
    "                         controller with the same serial, the update's version as the\n"
    "                         release number (version 123: 0x0123); prints \"restarted 0xNNNN\"\n"
    "  --restart-away MS      how long the device stays away in a restart (default %d)\n"
    "  --restart-keeps-release  come back from a restart with the old release number\n"
    "Runs until SIGINT/SIGTERM, quit, or the end of the command file.\n";

// Takes the restart time from a default-constructed RestartPlan, so the help text follows that
// default. main sends it to standard output when help was asked for and to standard error after a
// bad command line.
void printUsage (FILE* to)
{
    std::fprintf (to, usage, static_cast<int> (RestartPlan {}.away.count()));
}

// One lock for both streams, so a progress line and a problem line stay whole even when both go to
// the same terminal.
std::mutex outputLock;

// Flushes after every line because standard output is fully buffered when it is a pipe or a file;
// without the flush a script waiting for "ready" could wait forever.
void say (const std::string& line)
{
    std::lock_guard<std::mutex> l (outputLock);
    std::fputs ((line + "\n").c_str(), stdout);
    std::fflush (stdout);
}

// Needs no flush, since standard error is not fully buffered. The event listener and the main loop
// both report through here, and a call does not by itself change the exit status.
void complain (const std::string& line)
{
    std::lock_guard<std::mutex> l (outputLock);
    std::fputs (("zeq_gadget_device: " + line + "\n").c_str(), stderr);
}

struct Options
{
    // Both start filled, so an empty value after parsing means the last value given was bad. parse
    // tests this once, after its loop.
    std::optional<long> vid = zeq::device::vendorID, pid = zeq::device::productID;
    long release = 0x0100;
    // An empty commands means no command input, and an empty report means no report on exit.
    std::string udc, name = "zeq470", serial = GadgetIdentity {}.serialNumber, commands, report;
    bool loadModules = true, startPlugged = true, keepSession = false;
    FaultPlan plan;
    RestartPlan restart;
};

// Fills o from the command line. On the first bad argument it complains and returns false, leaving
// o partly filled, so the caller must not use it then. A repeated option replaces the earlier
// value, except --decline and --fault, which add to the plan.
bool parse (int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Worked out before it is known whether the option takes a value, so that argv is not read
        // past its last argument.
        const bool hasValue = i + 1 < argc;
        const std::string value = hasValue ? argv[i + 1] : "";
        std::string error;
        // The options without a value are tested first; otherwise one standing last on the line
        // would be refused for a missing value.
        if (arg == "--no-modules")
            o.loadModules = false;
        else if (arg == "--unplugged")
            o.startPlugged = false;
        else if (arg == "--keep-session")
            o.keepSession = true;
        else if (arg == "--restart-keeps-release")
            o.restart.keepsOldRelease = true;
        else if (! hasValue)
        {
            // A last argument that is not one of the flags above ends here, so the message has to
            // cover both cases. An unknown option followed by something reaches the final else
            // instead.
            complain ("unknown option or missing value: " + arg);
            return false;
        }
        else
        {
            // Steps over the value, so the loop's own increment lands on the next option: for
            // "--name a --busy 2", i goes from 1 to 2 here and to 3 in the loop header.
            ++i;
            if (arg == "--vid")
                o.vid = parseNumber (value, 0, 0xFFFF);
            else if (arg == "--pid")
                o.pid = parseNumber (value, 0, 0xFFFF);
            else if (arg == "--release")
            {
                const auto r = parseNumber (value, 0, 0xFFFF);
                if (! r)
                {
                    complain ("bad release number " + value);
                    return false;
                }
                o.release = *r;
            }
            else if (arg == "--udc")
                o.udc = value;
            else if (arg == "--name")
                o.name = value;
            else if (arg == "--serial")
                o.serial = value;
            else if (arg == "--restart-after" || arg == "--restart-away")
            {
                // The upper limit is one hour in milliseconds.
                const auto ms = parseNumber (value, 0, 3600000);
                if (! ms)
                {
                    complain ("bad time " + value + " for " + arg + " (milliseconds, 0 to 3600000)");
                    return false;
                }
                if (arg == "--restart-after")
                {
                    // A flag of its own is needed because 0 is an allowed delay. --restart-away
                    // alone only sets the time away and does not turn restarting on.
                    o.restart.enabled = true;
                    o.restart.after = std::chrono::milliseconds (*ms);
                }
                else
                    o.restart.away = std::chrono::milliseconds (*ms);
            }
            else if (arg == "--commands")
                o.commands = value;
            else if (arg == "--report")
                o.report = value;
            else if (arg == "--decline")
            {
                const auto k = parseNumber (value, 1, 7);
                if (! k)
                {
                    complain ("bad section " + value);
                    return false;
                }
                o.plan.declinedSections.insert (static_cast<int> (*k));
            }
            else if (arg == "--busy")
            {
                const auto n = parseNumber (value, 0, 1000000);
                if (! n)
                {
                    complain ("bad busy count " + value);
                    return false;
                }
                o.plan.finishBusyCount = static_cast<int> (*n);
            }
            else if (arg == "--fault")
            {
                const auto fault = parseStepFault (value, error);
                if (! fault)
                {
                    complain (error);
                    return false;
                }
                o.plan.faults.push_back (*fault);
            }
            else
            {
                complain ("unknown option " + arg);
                return false;
            }
        }
    }
    // Catches values such as 70000, which lies above 0xFFFF.
    if (! o.vid || ! o.pid)
    {
        complain ("--vid and --pid take a 16-bit number (decimal or 0xHHHH)");
        return false;
    }
    // Checked after the loop, so the two options may come in either order.
    if (! o.restart.enabled && o.restart.keepsOldRelease)
    {
        complain ("--restart-keeps-release needs --restart-after");
        return false;
    }
    return true;
}

// Serves both the report command and the report on exit. An empty path counts as success, so
// leaving out --report does not make the program fail.
bool writeReport (const DeviceModel& model, const std::string& path)
{
    if (path.empty())
        return true;
    if (! model.writeReportJson (path))
    {
        complain ("cannot write the report to " + path);
        return false;
    }
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    // Looked for only as the first argument, before parse, which does not know these options.
    if (argc > 1 && (std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0))
    {
        printUsage (stdout);
        return 0;
    }
    if (! parse (argc, argv, options))
    {
        printUsage (stderr);
        // Status 2 stands for a bad command line; failures while setting up or running give 1.
        return 2;
    }

    // SIGINT and SIGTERM end the program through the main loop, so the gadget is always removed.
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGINT);
    sigaddset (&signals, SIGTERM);
    // Blocked so that writing to a closed pipe fails with an error instead of killing the process
    // before the gadget is removed. As it is also in the signalfd set, a SIGPIPE raised by the
    // main thread's own write ends the main loop.
    sigaddset (&signals, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr); // before any thread starts, so all inherit it
    // Turns a pending signal into a readable descriptor that poll can watch next to the commands.
    // The signals stay blocked until exit, so a second Ctrl+C does not interrupt the cleanup.
    const int signalFd = signalfd (-1, &signals, SFD_CLOEXEC);

    std::string error;
    if (options.loadModules && ! loadGadgetModules (error))
    {
        complain (error);
        return 1;
    }

    GadgetIdentity identity;
    // parse has made sure that both IDs are present and that all three numbers fit in 16 bits, so
    // these casts lose nothing.
    identity.vendorID = static_cast<std::uint16_t> (*options.vid);
    identity.productID = static_cast<std::uint16_t> (*options.pid);
    identity.releaseNumber = static_cast<std::uint16_t> (options.release);
    identity.serialNumber = options.serial;

    // The order of declaration matters: locals are destroyed in reverse, so the server goes before
    // the gadget and the model that its callbacks refer to.
    DeviceModel model (identity.releaseNumber, options.plan, options.restart);
    UsbGadget gadget (identity, options.name, options.udc);
    if (! gadget.create (error))
    {
        complain (error);
        return 1;
    }

    GadgetServer server (
        gadget,
        [&model] (const std::uint8_t* data, std::size_t length) { return model.handleOutputReport (data, length); },
        [&model, keepSession = options.keepSession] {
            if (! keepSession)
                model.onPlugged();
        },
        // A restarted device always starts over, with its new release number.
        [&model] { model.onPlugged(); });
    // Model and server need each other: the server is built with callbacks into the model, so the
    // model gets its pointer to the server only now. This and the listener are set before start,
    // so both are in place when the server begins to work.
    model.setTransport (&server);
    server.setEventListener ([] (GadgetServer::Event event, const std::string& detail) {
        switch (event)
        {
            case GadgetServer::Event::plugged: say ("plugged"); break;
            case GadgetServer::Event::unplugged: say ("unplugged"); break;
            case GadgetServer::Event::replyDropped:
                complain ("a reply was not collected by the host and was dropped");
                break;
            case GadgetServer::Event::restarted: say ("restarted " + detail); break;
            case GadgetServer::Event::error: complain (detail); break;
        }
    });
    server.start();

    int status = 0;
    // A failure from here on sets status instead of returning, because the gadget already exists
    // and must still pass through stop and remove below.
    if (options.startPlugged && ! server.plug (&error))
    {
        complain (error);
        status = 1;
    }

    // Stays -1 without --commands; poll is then given the signal descriptor alone.
    int commandFd = -1;
    if (status == 0 && ! options.commands.empty())
    {
        // O_RDWR on a FIFO does not wait for a writer; a writer's close then does not end the
        // stream either, so "quit" (or a signal) ends the program. Standard input is read as is.
        commandFd = options.commands == "-" ? 0 : ::open (options.commands.c_str(), O_RDWR | O_CLOEXEC);
        if (commandFd < 0)
        {
            complain ("cannot open the command file " + options.commands);
            status = 1;
        }
    }

    if (status == 0)
    {
        // Printed once the gadget is created, the server started and the command file open, so a
        // script may send commands from here on.
        say ("ready");
        std::string pending;
        bool running = true;
        while (running)
        {
            pollfd fds[2] = { { signalFd, POLLIN, 0 }, { commandFd, POLLIN, 0 } };
            // Waits without a timeout. After a failed call revents is not to be trusted, so the
            // loop polls again.
            if (::poll (fds, commandFd >= 0 ? 2 : 1, -1) < 0)
                continue;
            // Tested before the commands, so a signal wins over waiting input. The signalfd is
            // never read, since one signal is enough to leave.
            if (fds[0].revents & POLLIN)
                break;
            // POLLHUP can come without POLLIN when the writer of a pipe has closed. It must lead
            // to the read, which then returns 0 and ends the loop; skipping it would make poll
            // return at once again and again.
            if (commandFd < 0 || (fds[1].revents & (POLLIN | POLLHUP)) == 0)
                continue;

            char buffer[512];
            const ssize_t n = ::read (commandFd, buffer, sizeof buffer);
            // End of input or a read error ends the program. A last line without a newline is not
            // carried out.
            if (n <= 0)
                break;
            // A read may end in the middle of a line, so the rest is kept: "plu" followed by
            // "g\nqu" runs "plug" and leaves "qu" pending.
            pending.append (buffer, static_cast<std::size_t> (n));
            std::string::size_type end;
            // Testing running first drops whatever follows quit in the same read: with
            // "quit\nplug\n" the plug is not carried out.
            while (running && (end = pending.find ('\n')) != std::string::npos)
            {
                const std::string line = pending.substr (0, end);
                pending.erase (0, end + 1);
                if (line == "plug")
                {
                    // A failed command is reported, but the loop goes on and the exit status stays
                    // as it was.
                    if (! server.plug (&error))
                        complain (error);
                }
                else if (line == "unplug")
                {
                    if (! server.unplug (&error))
                        complain (error);
                }
                else if (line.rfind ("report ", 0) == 0)
                {
                    // Skips the 7 characters of "report ", so "report /tmp/r.json" writes to
                    // /tmp/r.json. The rest of the line is the path, spaces included. "reported"
                    // appears only after success, so a script can wait for it.
                    if (writeReport (model, line.substr (7)))
                        say ("reported");
                }
                else if (line == "quit")
                    running = false;
                else if (! line.empty())
                    complain ("unknown command: " + line);
            }
        }
    }

    // Reached after a failed plug or command file too. The server is stopped before the gadget it
    // was given is removed, and the report comes last, so it covers the session up to the stop.
    server.stop();
    gadget.remove();
    if (! writeReport (model, options.report))
        status = 1;
    // Comes after the removal and the report, so a script that sees it knows both steps are over.
    // The early returns above do not print it.
    say ("stopped");
    return status;
}
