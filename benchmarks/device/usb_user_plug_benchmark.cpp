// Plug latency as a desktop user meets it, for the figures (docs/figures.md): from the kernel's hidraw "add" uevent
// until the device is usable by this program, which runs unprivileged while the udev daemon grants
// it the device's node (some time after the kernel announced the node). Runs inside the USB tier's
// VM (benchmarks/device/usb_benchmarks.sh) against zeq_gadget_device, which root runs and this
// program plugs and unplugs through its command FIFO.
//
//   plug -> matched: the add uevent -> HidCtrl's matchingCallBack to its owner
//   plug -> usable:  the add uevent -> the answer to a packet sent at matchingCallBack, in the
//                    owner's inputCallBack (the node has been opened for reading and writing)
//   udev's share:    the kernel's add uevent -> the udev daemon's add event (its rules have run
//                    and the node has its owner and mode), and from there -> matchingCallBack
//   unplug:          the remove uevent -> removalCallBack
//
// usb_user_plug_benchmark --commands FIFO [--cycles N]
//
// The uevent times are taken by libudev monitors of this program on the kernel's and the udev
// daemon's netlink sources (UsbPlugTiming.h); the daemon must run. A cycle that misses an event,
// a matchingCallBack or an answer within 20 s ends the run (exit status 1, the device unplugged)
// after printing the cycles measured so far.
#include "HidCtrl.h"
#include "MessageLoop.h"
#include "UsbPlugTiming.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace zeq::bench;

namespace
{
using zeq::harness::onMessageThread;

/** Sends one command line to the device program's FIFO; false when it cannot be written. */
bool tellDevice (const std::string& fifo, const char* command)
{
    std::ofstream out (fifo);
    out << command << '\n';
    out.flush();
    return static_cast<bool> (out);
}

int runBenchmark (const std::string& fifo, int cycles)
{
    UeventClock uevents;
    UeventClock udevEvents ("udev");
    CallbackClock owner;
    HidCtrl ctrl;
    if (! onMessageThread ([&] { return ctrl.initialize (&owner, true); }))
    {
        std::fprintf (stderr, "HidCtrl::initialize failed\n");
        return 1;
    }

    // Any packet gets an answer from the device model (an unknown command gets the error code).
    unsigned char packet[1024] {};
    std::vector<double> matchedMs, usableMs, udevMs, afterUdevMs, removalMs;
    bool ok = true;
    for (int cycle = 1; cycle <= cycles && ok; ++cycle)
    {
        const auto n = static_cast<std::size_t> (cycle);
        const auto before = uevents.mark();
        const auto beforeUdev = udevEvents.mark();
        if (! tellDevice (fifo, "plug"))
        {
            std::fprintf (stderr, "cannot write to %s\n", fifo.c_str());
            ok = false;
            break;
        }
        const auto matched = owner.waitForCount (owner.matches, n);
        const auto added = uevents.waitFor ("add", before);
        const auto handled = udevEvents.waitFor ("add", beforeUdev);
        if (! matched || ! added || ! handled)
        {
            std::fprintf (stderr, "cycle %d: no %s\n", cycle,
                          ! added     ? "add uevent"
                          : ! handled ? "add event from the udev daemon"
                                      : "matchingCallBack");
            ok = false;
            break;
        }
        ctrl.setData (packet, sizeof packet);
        const auto answered = owner.waitForCount (owner.inputs, n);
        if (! answered)
        {
            std::fprintf (stderr, "cycle %d: matched, but no answer to a packet (the node was not opened)\n", cycle);
            ok = false;
            break;
        }
        matchedMs.push_back (msBetween (*added, *matched));
        usableMs.push_back (msBetween (*added, *answered));
        udevMs.push_back (msBetween (*added, *handled));
        afterUdevMs.push_back (msBetween (*handled, *matched));

        const auto beforeUnplug = uevents.mark();
        tellDevice (fifo, "unplug");
        const auto removed = owner.waitForCount (owner.removals, n);
        const auto gone = uevents.waitFor ("remove", beforeUnplug);
        if (! removed || ! gone)
        {
            std::fprintf (stderr, "cycle %d: no %s\n", cycle, gone ? "removalCallBack" : "remove uevent");
            ok = false;
            break;
        }
        removalMs.push_back (msBetween (*gone, *removed));
    }

    onMessageThread ([&] { ctrl.finalize(); });
    if (! ok)
        tellDevice (fifo, "unplug"); // the device as it was found, for a run after this one

    printSummaryHeader();
    printSummary ("plug: add uevent -> matchingCallBack", summarise (matchedMs));
    printSummary ("plug: add uevent -> first answer (usable)", summarise (usableMs));
    printSummary ("  udev: kernel add uevent -> udev add event", summarise (udevMs));
    printSummary ("  host: udev add event -> matchingCallBack", summarise (afterUdevMs));
    printSummary ("unplug: remove uevent -> removalCallBack", summarise (removalMs));
    return ok ? 0 : 1;
}

} // namespace

int main (int argc, char** argv)
{
    std::string fifo;
    int cycles = 30;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--commands") == 0)
            fifo = argv[i + 1];
        else if (std::strcmp (argv[i], "--cycles") == 0)
            cycles = std::max (1, std::atoi (argv[i + 1]));
    }
    if (fifo.empty())
    {
        std::fprintf (stderr,
                      "usage: usb_user_plug_benchmark --commands FIFO [--cycles N]\n"
                      "  FIFO: the command FIFO of a zeq_gadget_device started with --unplugged\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    auto* messageManager = juce::MessageManager::getInstance();
    int result = 1;
    std::thread worker ([&] {
        result = runBenchmark (fifo, cycles);
        messageManager->stopDispatchLoop();
    });
    messageManager->runDispatchLoop();
    worker.join();
    return result;
}
