// Figures of the device link on a real USB stack, for the figures (docs/figures.md). Runs inside the USB tier's VM
// (benchmarks/device/usb_benchmarks.sh), as root, against the emulated device on a USB gadget.
//
//   plug latency:    the kernel's hidraw "add" uevent → HidCtrl's matchingCallBack to its owner
//   removal latency: the kernel's hidraw "remove" uevent → removalCallBack
//   round trip:      setData of a 1024-byte packet → the 64-byte answer in the owner's
//                    inputCallBack on the message thread
//   hidapi costs:    hid_enumerate with the device present, and a first hid_open_path of its
//                    node (the kernel's usbhid waits 50 ms in the first open of a device), the
//                    two platform calls between an add uevent and matchingCallBack
//
// The uevent time is taken by a libudev monitor of this program on the same "kernel" netlink
// source the production host listens to, in a thread that does nothing else, when the event is in
// hand. On the VM's single CPU either monitor may run first, so a callback can come out a little
// before this program's own monitor has the event (a negative figure).
#include "DeviceIds.h"
#include "GadgetServer.h"
#include "HidCtrl.h"
#include "MessageLoop.h"
#include "UsbGadget.h"
#include "UsbPlugTiming.h"

#include <hidapi.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace zeq::emulator;
using namespace zeq::emulator::gadget;
using namespace zeq::bench;

namespace
{
using zeq::harness::onMessageThread;

int runBenchmark (int cycles, int exchanges)
{
    std::string error;
    if (! loadGadgetModules (error))
    {
        std::fprintf (stderr, "%s\n", error.c_str());
        return 1;
    }
    GadgetIdentity identity;
    identity.vendorID = zeq::device::vendorID;
    identity.productID = zeq::device::productID;
    UsbGadget gadget (identity);
    if (! gadget.create (error))
    {
        std::fprintf (stderr, "%s\n", error.c_str());
        return 1;
    }
    // An answering device: every packet gets one 64-byte report.
    GadgetServer server (gadget, [] (const std::uint8_t* data, std::size_t) {
        InputReport reply;
        reply.bytes[0] = data[0];
        return std::optional<InputReport> (reply);
    });
    server.start();

    UeventClock uevents;
    CallbackClock owner;
    HidCtrl ctrl;
    if (! onMessageThread ([&] { return ctrl.initialize (&owner, true); }))
    {
        std::fprintf (stderr, "HidCtrl::initialize failed\n");
        return 1;
    }

    std::vector<double> plugMs, removalMs, roundTripMs;
    bool ok = true;
    for (int cycle = 1; cycle <= cycles && ok; ++cycle)
    {
        const auto before = uevents.mark();
        ok = server.plug (&error);
        const auto matched = ok ? owner.waitForCount (owner.matches, static_cast<std::size_t> (cycle)) : std::nullopt;
        const auto added = uevents.waitFor ("add", before);
        if (! matched || ! added)
        {
            std::fprintf (stderr, "cycle %d: no %s\n", cycle, matched ? "add uevent" : "matchingCallBack");
            ok = false;
            break;
        }
        plugMs.push_back (msBetween (*added, *matched));

        if (cycle == 1)
        {
            // Round trips while the device is held, as the transfer worker makes them.
            std::uint8_t packet[1024];
            for (int i = 0; i < exchanges && ok; ++i)
            {
                std::memset (packet, i & 0xFF, sizeof packet);
                const auto sent = Clock::now();
                ctrl.setData (packet, sizeof packet);
                const auto answered = owner.waitForCount (owner.inputs, static_cast<std::size_t> (i + 1));
                if (! answered)
                {
                    std::fprintf (stderr, "exchange %d: no answer\n", i);
                    ok = false;
                    break;
                }
                roundTripMs.push_back (msBetween (sent, *answered));
            }
        }

        const auto beforeUnplug = uevents.mark();
        ok = ok && server.unplug (&error);
        const auto removed = ok ? owner.waitForCount (owner.removals, static_cast<std::size_t> (cycle)) : std::nullopt;
        const auto gone = uevents.waitFor ("remove", beforeUnplug);
        if (! removed || ! gone)
        {
            std::fprintf (stderr, "cycle %d: no %s\n", cycle, removed ? "remove uevent" : "removalCallBack");
            ok = false;
            break;
        }
        removalMs.push_back (msBetween (*gone, *removed));
    }

    onMessageThread ([&] { ctrl.finalize(); });

    // The platform's share: the device plugged in, nobody holding it.
    std::vector<double> enumerateMs, openMs;
    if (ok && server.plug (&error))
    {
        std::string path;
        for (int i = 0; i < 200 && path.empty(); ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            hid_device_info* all = hid_enumerate (zeq::device::vendorID, zeq::device::productID);
            if (all != nullptr)
                path = all->path;
            hid_free_enumeration (all);
        }
        for (int i = 0; i < 20 && ! path.empty(); ++i)
        {
            auto t0 = Clock::now();
            hid_device_info* all = hid_enumerate (0, 0);
            auto t1 = Clock::now();
            hid_free_enumeration (all);
            enumerateMs.push_back (msBetween (t0, t1));

            t0 = Clock::now();
            hid_device* handle = hid_open_path (path.c_str());
            t1 = Clock::now();
            if (handle != nullptr)
            {
                openMs.push_back (msBetween (t0, t1));
                hid_close (handle);
            }
        }
    }
    server.stop();
    gadget.remove();

    printSummaryHeader();
    printSummary ("plug: add uevent -> matchingCallBack", summarise (plugMs));
    printSummary ("unplug: remove uevent -> removalCallBack", summarise (removalMs));
    printSummary ("round trip: setData -> inputCallBack", summarise (roundTripMs));
    printSummary ("hidapi: hid_enumerate (all devices)", summarise (enumerateMs));
    printSummary ("hidapi: first hid_open_path", summarise (openMs));
    const auto plug = summarise (plugMs);
    std::printf ("goal: plug latency p95 <= 15 ms: %s\n", plug.count > 0 && plug.p95 <= 15.0 ? "met" : "NOT met");
    return ok ? 0 : 1;
}

} // namespace

int main (int argc, char** argv)
{
    int cycles = 30, exchanges = 1000;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--cycles") == 0)
            cycles = std::max (1, std::atoi (argv[i + 1]));
        else if (std::strcmp (argv[i], "--exchanges") == 0)
            exchanges = std::max (0, std::atoi (argv[i + 1]));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    auto* messageManager = juce::MessageManager::getInstance();
    int result = 1;
    std::thread worker ([&] {
        result = runBenchmark (cycles, exchanges);
        messageManager->stopDispatchLoop();
    });
    messageManager->runDispatchLoop();
    worker.join();
    return result;
}
