// Plug and unplug soak of the device link: the production device controller (HidCtrl over HidUtil)
// watching a device that is plugged in and unplugged N times, with one exchange (an Output
// report and the device's input report back) while it is plugged. Every cycle must give exactly
// one matchingCallBack and one removalCallBack, and the resident memory must stay flat.
//
//   reliability_plug_soak [--cycles N]          the in-process simulated host (default 1000 cycles)
//   reliability_plug_soak --usb [--cycles N]    the native host against the emulated device on a
//                                               USB gadget (root, inside the USB tier's VM)
//
// Prints one line per figure and exits with 1 when any cycle missed or doubled a callback, lost
// its exchange, or a callback came after the end. Run it from the AddressSanitizer build to check
// for leaks as well (LeakSanitizer reports at exit); take the memory figures from a plain build.
#include "DeviceIds.h"
#include "DeviceModel.h"
#include "HidCtrl.h"
#include "MessageLoop.h"
#include "ProcessMemory.h"
#include "SimulatedHidHost.h"

#if ZEQ_PLUG_SOAK_USB
#include "GadgetServer.h"
#include "UsbGadget.h"
#endif

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using zeq::bench::heapInUseKilobytes;
using zeq::bench::residentKilobytes;
using zeq::harness::onMessageThread;

/** The controller's owner, as the update session is: counts the callbacks. */
struct Owner : HidHandler
{
    std::mutex lock;
    std::condition_variable changed;
    int matching = 0, removal = 0, inputs = 0;
    bool ended = false;
    int late = 0;

    void count (int& counter)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            ++counter;
            if (ended)
                ++late;
        }
        changed.notify_all();
    }
    void matchingCallBack() override { count (matching); }
    void removalCallBack() override { count (removal); }
    void inputCallBack() override { count (inputs); }

    bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> hold (lock);
        return changed.wait_for (hold, limit, condition);
    }
};

/** Plugs and unplugs the device. */
struct Device
{
    virtual ~Device() = default;
    virtual bool plug() = 0;
    virtual bool unplug() = 0;
    virtual void afterCycle() {}
};

struct SimulatedDevice : Device
{
    std::shared_ptr<zeq::emulator::SimulatedHidHost> host = std::make_shared<zeq::emulator::SimulatedHidHost>();
    std::shared_ptr<zeq::emulator::DeviceModel> model = std::make_shared<zeq::emulator::DeviceModel> (0x0102);
    zeq::platform::HidDeviceId id = 0;

    SimulatedDevice() { zeq::platform::installHidHost (host); }
    ~SimulatedDevice() override { zeq::platform::installHidHost (nullptr); }

    bool plug() override
    {
        id = host->plugModel (model);
        return id != 0;
    }
    bool unplug() override { return host->unplug (id); }
    void afterCycle() override { model->clearRecords(); } // the model's own log would grow
};

#if ZEQ_PLUG_SOAK_USB
struct UsbDevice : Device
{
    std::unique_ptr<zeq::emulator::gadget::UsbGadget> gadget;
    std::unique_ptr<zeq::emulator::gadget::GadgetServer> server;
    std::string error;

    bool create()
    {
        if (! zeq::emulator::gadget::loadGadgetModules (error))
            return false;
        zeq::emulator::gadget::GadgetIdentity identity;
        identity.vendorID = zeq::device::vendorID;
        identity.productID = zeq::device::productID;
        identity.releaseNumber = 0x0102;
        gadget = std::make_unique<zeq::emulator::gadget::UsbGadget> (identity);
        if (! gadget->create (error))
            return false;
        // Any packet is answered with one input report.
        server = std::make_unique<zeq::emulator::gadget::GadgetServer> (*gadget, [] (const std::uint8_t*, std::size_t) {
            zeq::emulator::InputReport reply;
            reply.bytes[0] = 0xA5;
            return std::optional<zeq::emulator::InputReport> (reply);
        });
        server->start();
        return true;
    }
    ~UsbDevice() override
    {
        if (server != nullptr)
            server->stop();
        if (gadget != nullptr)
            gadget->remove();
    }
    bool plug() override { return server->plug (&error); }
    bool unplug() override { return server->unplug (&error); }
};
#endif

int runSoak (Device& device, int cycles, std::chrono::milliseconds guard)
{
    Owner owner;
    HidCtrl ctrl;
    if (! onMessageThread ([&] { return ctrl.initialize (&owner, true); }))
    {
        std::printf ("the device controller did not start\n");
        return 1;
    }

    const int warmUp = std::min (10, cycles);
    long rssBefore = -1, heapBefore = -1;
    int bad = 0;
    const auto start = Clock::now();
    std::array<unsigned char, 1024> packet {};
    packet[0] = 0x5A;

    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        if (cycle == warmUp + 1)
        {
            rssBefore = residentKilobytes();
            heapBefore = heapInUseKilobytes();
        }

        bool ok = device.plug();
        ok = ok && owner.waitFor ([&] { return owner.matching >= cycle; }, guard);
        ok = ok && owner.waitFor ([&] { return owner.matching == cycle && owner.removal == cycle - 1; }, 0ms);

        // One exchange on the fresh connection: its input report must come back.
        const int inputsBefore = [&] {
            const std::lock_guard<std::mutex> h (owner.lock);
            return owner.inputs;
        }();
        ok = ok && ctrl.setData (packet.data(), packet.size());
        ok = ok && owner.waitFor ([&] { return owner.inputs > inputsBefore; }, guard);

        ok = device.unplug() && ok;
        ok = owner.waitFor ([&] { return owner.removal >= cycle; }, guard) && ok;
        ok = owner.waitFor ([&] { return owner.matching == cycle && owner.removal == cycle; }, 0ms) && ok;

        device.afterCycle();
        if (! ok)
        {
            ++bad;
            const std::lock_guard<std::mutex> hold (owner.lock);
            std::printf ("cycle %d: matching %d, removal %d, inputs %d\n", cycle, owner.matching, owner.removal,
                         owner.inputs);
            if (bad >= 5)
                break;
        }
    }
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();

    std::this_thread::sleep_for (300ms); // a late duplicate would show now
    onMessageThread ([&] { ctrl.finalize(); });
    {
        const std::lock_guard<std::mutex> hold (owner.lock);
        owner.ended = true;
    }
    std::this_thread::sleep_for (50ms);
    const long rssAfter = residentKilobytes();
    const long heapAfter = heapInUseKilobytes();

    const std::lock_guard<std::mutex> hold (owner.lock);
    const bool exact = owner.matching == cycles && owner.removal == cycles && owner.late == 0 && bad == 0;
    std::printf ("cycles: %d\n", cycles);
    std::printf ("matchingCallBack: %d\n", owner.matching);
    std::printf ("removalCallBack: %d\n", owner.removal);
    std::printf ("exchanges answered: %d\n", owner.inputs);
    std::printf ("cycles with a missed or extra callback or a lost exchange: %d\n", bad);
    std::printf ("callbacks after finalize: %d\n", owner.late);
    std::printf ("seconds: %.3f (%.3f ms per cycle)\n", seconds, seconds * 1000.0 / cycles);
    std::printf ("rss_kb after %d warm-up cycles: %ld\n", warmUp, rssBefore);
    std::printf ("rss_kb at the end: %ld\n", rssAfter);
    std::printf ("heap_in_use_kb after %d warm-up cycles: %ld\n", warmUp, heapBefore);
    std::printf ("heap_in_use_kb at the end: %ld\n", heapAfter);
    std::printf ("result: %s\n", exact ? "exact" : "FAILED");
    return exact ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    int cycles = 1000;
    bool usb = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--cycles" && i + 1 < argc)
            cycles = std::atoi (argv[++i]);
        else if (arg == "--usb")
            usb = true;
        else
        {
            std::fprintf (stderr, "usage: reliability_plug_soak [--usb] [--cycles N]\n");
            return 2;
        }
    }
    if (cycles < 1)
        return 2;

    // Nothing here draws; keep the toolkit off any X server that happens to run.
    ::setenv ("DISPLAY", ":4711", 1);
    juce::ScopedJuceInitialiser_GUI juce;
    auto* messageManager = juce::MessageManager::getInstance();

    int result = 1;
    std::thread soak ([&] {
        if (! usb)
        {
            SimulatedDevice device;
            std::printf ("host: simulated\n");
            result = runSoak (device, cycles, 5000ms);
        }
        else
        {
#if ZEQ_PLUG_SOAK_USB
            UsbDevice device;
            std::printf ("host: native, device on a USB gadget\n");
            if (device.create())
                result = runSoak (device, cycles, 20000ms);
            else
                std::printf ("gadget: %s\n", device.error.c_str());
#else
            std::printf ("this build has no USB gadget support\n");
#endif
        }
        messageManager->stopDispatchLoop();
    });
    messageManager->runDispatchLoop();
    soak.join();
    return result;
}
