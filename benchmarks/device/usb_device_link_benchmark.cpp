// Figures of the device link on a real USB stack, for the README. Runs inside the USB tier's VM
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

#include <hidapi.h>
#include <juce_events/juce_events.h>
#include <libudev.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace zeq::emulator;
using namespace zeq::emulator::gadget;

namespace
{
using zeq::harness::onMessageThread;

/** Times of the kernel's hidraw uevents, as they reach a monitor of this process. */
class UeventClock
{
public:
    UeventClock()
    {
        context = udev_new();
        monitor = udev_monitor_new_from_netlink (context, "kernel");
        udev_monitor_filter_add_match_subsystem_devtype (monitor, "hidraw", nullptr);
        udev_monitor_enable_receiving (monitor);
        thread = std::thread ([this] { run(); });
    }

    ~UeventClock()
    {
        stop = true;
        thread.join();
        udev_monitor_unref (monitor);
        udev_unref (context);
    }

    /** A position in the stream of events: later events come after it. */
    std::size_t mark()
    {
        std::lock_guard<std::mutex> l (lock);
        return events.size();
    }

    /** Waits for the first event of the action after the mark; its time, or nothing after 20 s.
        (Positions, not times, decide what came after: a monitor thread can be pre-empted between
        waking up and taking an event in hand.) */
    std::optional<Clock::time_point> waitFor (const std::string& action, std::size_t after)
    {
        std::unique_lock<std::mutex> l (lock);
        std::optional<Clock::time_point> found;
        changed.wait_for (l, std::chrono::seconds (20), [&] {
            for (std::size_t i = after; i < events.size(); ++i)
                if (events[i].first == action)
                {
                    found = events[i].second;
                    return true;
                }
            return false;
        });
        return found;
    }

private:
    void run()
    {
        const int fd = udev_monitor_get_fd (monitor);
        while (! stop)
        {
            pollfd p { fd, POLLIN, 0 };
            if (::poll (&p, 1, 100) <= 0)
                continue;
            // libudev skips the kernel's other events inside this call; the time is taken once
            // the hidraw event is in hand.
            if (udev_device* device = udev_monitor_receive_device (monitor))
            {
                const auto now = Clock::now();
                const char* action = udev_device_get_action (device);
                {
                    std::lock_guard<std::mutex> l (lock);
                    events.emplace_back (action != nullptr ? action : "", now);
                }
                changed.notify_all();
                udev_device_unref (device);
            }
        }
    }

    struct udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    std::thread thread;
    std::atomic<bool> stop { false };
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<std::string, Clock::time_point>> events;
};

/** HidCtrl's owner: the time of each callback. */
struct Owner : public HidHandler
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Clock::time_point> matches, removals, inputs;

    void record (std::vector<Clock::time_point>& list)
    {
        const auto now = Clock::now();
        {
            std::lock_guard<std::mutex> l (lock);
            list.push_back (now);
        }
        changed.notify_all();
    }
    void matchingCallBack() override { record (matches); }
    void removalCallBack() override { record (removals); }
    void inputCallBack() override { record (inputs); }

    std::optional<Clock::time_point> waitForCount (std::vector<Clock::time_point>& list, std::size_t n)
    {
        std::unique_lock<std::mutex> l (lock);
        if (! changed.wait_for (l, std::chrono::seconds (20), [&] { return list.size() >= n; }))
            return std::nullopt;
        return list[n - 1];
    }
};

struct Summary
{
    std::size_t count = 0;
    double min = 0, median = 0, p95 = 0, max = 0;
};

Summary summarise (std::vector<double> ms)
{
    Summary s;
    s.count = ms.size();
    if (ms.empty())
        return s;
    std::sort (ms.begin(), ms.end());
    auto at = [&] (double q) { return ms[std::min (ms.size() - 1, static_cast<std::size_t> (q * static_cast<double> (ms.size() - 1) + 0.5))]; };
    s.min = ms.front();
    s.median = at (0.5);
    s.p95 = at (0.95);
    s.max = ms.back();
    return s;
}

void print (const char* name, const Summary& s)
{
    std::printf ("%-40s %6zu %9.2f %9.2f %9.2f %9.2f\n", name, s.count, s.min, s.median, s.p95, s.max);
}

double msBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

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
    Owner owner;
    HidCtrl ctrl;
    if (! onMessageThread ([&] { return ctrl.initialize (&owner, 1); }))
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

    std::printf ("%-40s %6s %9s %9s %9s %9s\n", "figure (ms)", "n", "min", "median", "p95", "max");
    print ("plug: add uevent -> matchingCallBack", summarise (plugMs));
    print ("unplug: remove uevent -> removalCallBack", summarise (removalMs));
    print ("round trip: setData -> inputCallBack", summarise (roundTripMs));
    print ("hidapi: hid_enumerate (all devices)", summarise (enumerateMs));
    print ("hidapi: first hid_open_path", summarise (openMs));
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
