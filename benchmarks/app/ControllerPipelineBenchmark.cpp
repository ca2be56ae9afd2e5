// The updater's cost per exchange: the whole pipeline of a firmware transfer against a bare
// write-wait-read loop over the same HID host and the same device.
//
//   pipeline:  the window's update session: its worker → HidCtrl::setData → HidUtil → host →
//              device, which answers at once → the host's input delivery on the message thread →
//              HidUtil → HidCtrl → UpdateSession::inputCallBack → replyEvent → the worker's next
//              packet, with the screen drawing each view the session shows
//   bare loop: a thread sends the very packets the pipeline sent, straight to the host, and waits
//              for each reply, delivered on the message thread to a callback that signals an event
//   zequpd:    `zequpd flash --yes` run in-process on the same host, device and update file: the
//              same device layer and transfer from a terminal instead of the window
//
// Both are timed from the first packet sent to the last (the finish request), so the 100 ms pause
// after the device's final answer is left out of the rates; the update's wall time (Start to the
// final screen) includes it. Each run is one update of --size bytes over seven sections.
//
//   controller_pipeline_benchmark [--runs N] [--size BYTES] [--native]
//
// By default the host is the in-process simulated host with the emulated device. With --native the
// platform's own host is used (hidapi; on Linux the kernel's hidraw nodes), e.g. against the
// emulated device on a USB gadget (benchmarks/app/pipeline_benchmark.sh --vm runs that in the
// USB tier's VM). The program writes ZEQ470UP.upd beside itself for the run and removes it after,
// putting back a file that was there before.
#include "AlineButton.h"
#include "DeviceCommands.h"
#include "DeviceIds.h"
#include "DeviceModel.h"
#include "FileLocations.h"
#include "HidCtrl.h"
#include "MainComponent.h"
#include "SimulatedHidHost.h"
#include "UpdateFileWriter.h"
#include "hid/HidHost.h"
#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using zeq::platform::HidDeviceId;
using zeq::platform::HidDeviceInfo;
using zeq::platform::HidHost;

//==============================================================================
/** Forwards every call to the real host and notes when each Output report is sent (and, while
    recording, the report itself). The same wrapper carries both loops, so its cost is in both. */
class TimingHost final : public HidHost
{
public:
    explicit TimingHost (std::shared_ptr<HidHost> host)
        : inner (std::move (host))
    {
    }

    void start (bool keepPackets)
    {
        const std::lock_guard<std::mutex> hold (lock);
        times.clear();
        times.reserve (1 << 16);
        record = keepPackets;
        if (keepPackets)
            packets.clear();
    }

    std::vector<Clock::time_point> sendTimes()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return times;
    }

    std::vector<std::vector<unsigned char>> recorded()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return packets;
    }

    void buildDeviceList() override { inner->buildDeviceList(); }
    void watchAccessOf (std::int32_t vendorID, std::int32_t productID) override
    {
        inner->watchAccessOf (vendorID, productID);
    }
    void releaseDeviceList() override { inner->releaseDeviceList(); }
    HidDeviceInfo firstDevice() override { return inner->firstDevice(); }
    HidDeviceInfo nextDevice (HidDeviceId previous) override { return inner->nextDevice (previous); }
    bool isValidDevice (HidDeviceId device) override { return inner->isValidDevice (device); }
    bool armInput (HidDeviceId device, unsigned char* buffer, std::size_t bufferSize,
                   zeq::platform::HidInputCallback callback, void* target, void* refcon,
                   std::mutex* bufferGuard) override
    {
        return inner->armInput (device, buffer, bufferSize, callback, target, refcon, bufferGuard);
    }
    void disarmInput (HidDeviceId device) override { inner->disarmInput (device); }

    int sendOutputReport (HidDeviceId device, unsigned char reportID, const unsigned char* data,
                          std::size_t length) override
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            times.push_back (Clock::now());
            if (record)
                packets.emplace_back (data, data + length);
        }
        return inner->sendOutputReport (device, reportID, data, length);
    }

private:
    std::shared_ptr<HidHost> inner;
    std::mutex lock;
    std::vector<Clock::time_point> times;
    std::vector<std::vector<unsigned char>> packets;
    bool record = false;
};

/** Seven sections of deterministic bytes, together `size` bytes. */
std::array<zeq::SectionSource, zeq::upd::sectionCount> sectionsOf (std::size_t size)
{
    std::array<zeq::SectionSource, zeq::upd::sectionCount> sections;
    std::uint32_t x = 12345;
    for (std::size_t k = 0; k < sections.size(); ++k)
    {
        const std::size_t length = size / sections.size() + (k + 1 == sections.size() ? size % sections.size() : 0);
        sections[k].data.resize (length);
        for (auto& b : sections[k].data)
        {
            x = x * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t> (x >> 24);
        }
        sections[k].version = static_cast<std::uint16_t> (0x0100 + k);
    }
    return sections;
}

struct Timing
{
    std::size_t exchanges = 0;
    double seconds = 0.0;      // first send to last send
    double medianMicros = 0.0; // time between consecutive sends: median, 90th and 99th
    double p90Micros = 0.0;    // percentiles and the longest
    double p99Micros = 0.0;
    double maxMicros = 0.0;

    double perSecond() const { return seconds > 0 ? static_cast<double> (exchanges - 1) / seconds : 0.0; }
    double meanMicros() const { return exchanges > 1 ? seconds * 1e6 / static_cast<double> (exchanges - 1) : 0.0; }
};

Timing timingOf (const std::vector<Clock::time_point>& times)
{
    Timing t;
    t.exchanges = times.size();
    if (times.size() < 2)
        return t;
    t.seconds = std::chrono::duration<double> (times.back() - times.front()).count();
    std::vector<double> gaps;
    gaps.reserve (times.size() - 1);
    for (std::size_t i = 1; i < times.size(); ++i)
        gaps.push_back (std::chrono::duration<double, std::micro> (times[i] - times[i - 1]).count());
    std::sort (gaps.begin(), gaps.end());
    auto at = [&] (double q) {
        return gaps[std::min (gaps.size() - 1, static_cast<std::size_t> (q * static_cast<double> (gaps.size())))];
    };
    t.medianMicros = at (0.5);
    t.p90Micros = at (0.9);
    t.p99Micros = at (0.99);
    t.maxMicros = gaps.back();
    return t;
}

//==============================================================================
struct PipelineResult
{
    bool ok = false;
    Timing timing;
    double wallSeconds = 0.0; // Start → final screen
};

/** One update through the real screen and its session, from the click on Start to the final
    screen. */
PipelineResult runPipeline (TimingHost& timing, bool keepPackets)
{
    PipelineResult result;
    auto component = std::make_unique<MainComponent>();
    component->setSize (406, 156);
    if (component->session().updFileValid != 1)
    {
        std::fprintf (stderr, "the update file was not valid\n");
        return result;
    }

    // The watcher reports a device within its 10 ms poll (a real USB device after enumeration).
    zeq::harness::pumpUntil ([&] { return component->session().hidCtrl->connection.load() != HidCtrl::connNone; },
                             30000, std::chrono::milliseconds (5));
    if (component->session().hidCtrl->connection.load() == HidCtrl::connNone)
    {
        std::fprintf (stderr, "no device found\n");
        return result;
    }

    juce::Button* action = component->actionButton;
    component->buttonClicked (action); // OK
    if (component->session().sequence.load() != zeq::seqReady)
    {
        std::fprintf (stderr, "the ready screen did not show\n");
        return result;
    }

    timing.start (keepPackets);
    const auto begin = Clock::now();
    component->buttonClicked (action); // Start
    const bool ended = zeq::harness::runLoopUntil (
        [&] {
            const int s = component->session().sequence.load();
            return s == zeq::seqComplete || s == zeq::seqError;
        },
        std::chrono::seconds (600));
    const auto end = Clock::now();
    component->session().stopWorker(); // the worker has ended its transfer: this joins it

    result.ok = ended && component->session().sequence.load() == zeq::seqComplete;
    result.timing = timingOf (timing.sendTimes());
    result.wallSeconds = std::chrono::duration<double> (end - begin).count();
    return result;
}

//==============================================================================
/** Receives the bare loop's replies on the message thread. */
struct BareReceiver
{
    unsigned char buffer[64] {};
    std::mutex guard;
    juce::WaitableEvent replied;
    std::atomic<int> replies { 0 };

    static void onInput (void* target, int, void*, HidDeviceId, unsigned int)
    {
        auto* self = static_cast<BareReceiver*> (target);
        ++self->replies;
        self->replied.signal();
    }
};

HidDeviceId findDevice (HidHost& host)
{
    for (auto d = host.firstDevice(); d.id != 0; d = host.nextDevice (d.id))
        if (d.vendorID == zeq::device::vendorID && d.productID == zeq::device::productID)
            return d.id;
    return 0;
}

/** Sends the packets one by one straight to the host and waits for each reply. */
bool runBareLoop (TimingHost& timing, const std::vector<std::vector<unsigned char>>& packets, Timing& out)
{
    timing.buildDeviceList();
    HidDeviceId device = 0;
    const auto limit = Clock::now() + std::chrono::seconds (30);
    while ((device = findDevice (timing)) == 0 && Clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    if (device == 0)
    {
        std::fprintf (stderr, "bare loop: no device found\n");
        timing.releaseDeviceList();
        return false;
    }

    BareReceiver receiver;
    if (! timing.armInput (device, receiver.buffer, sizeof receiver.buffer, &BareReceiver::onInput, &receiver, nullptr,
                           &receiver.guard))
    {
        std::fprintf (stderr, "bare loop: cannot open the device\n");
        timing.releaseDeviceList();
        return false;
    }

    timing.start (false);
    std::atomic<bool> done { false };
    std::atomic<int> missing { 0 };
    std::thread sender ([&] {
        for (const auto& p : packets)
        {
            timing.sendOutputReport (device, 0, p.data(), p.size());
            if (! receiver.replied.wait (2000))
                ++missing;
        }
        done = true;
        zeq::harness::wakeMessageLoop();
    });
    zeq::harness::runLoopUntil ([&] { return done.load(); }, std::chrono::seconds (600));
    sender.join();

    timing.disarmInput (device);
    timing.releaseDeviceList();
    out = timingOf (timing.sendTimes());
    if (missing > 0)
        std::fprintf (stderr, "bare loop: %d packets were not answered\n", missing.load());
    return missing == 0;
}

//==============================================================================
/** One `zequpd flash --yes` on the command's own thread while this (the message) thread runs the
    loop, as in the program; wall time from the command's start to its end (finding the device
    and opening it included). */
PipelineResult runZequpd (TimingHost& timing, const std::shared_ptr<HidHost>& host, const std::string& updateFile)
{
    PipelineResult result;
    std::ostringstream out, err;
    zeq::tool::StopRequest stop;
    zeq::tool::Environment env { out, err, host, stop };

    timing.start (false);
    std::atomic<int> status { -1 };
    std::atomic<bool> done { false };
    const auto begin = Clock::now();
    std::thread command ([&] {
        status = zeq::tool::runDeviceCommand ({ "flash", "--yes", updateFile }, env);
        done = true;
        zeq::harness::wakeMessageLoop();
    });
    zeq::harness::runLoopUntil ([&] { return done.load(); }, std::chrono::seconds (600));
    command.join();
    result.wallSeconds = std::chrono::duration<double> (Clock::now() - begin).count();
    result.ok = status == 0;
    result.timing = timingOf (timing.sendTimes());
    if (! result.ok)
        std::fprintf (stderr, "zequpd flash: status %d\n%s%s", status.load(), out.str().c_str(), err.str().c_str());
    return result;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

/** Puts ZEQ470UP.upd beside the program for the run; restores what was there. */
struct UpdateFileBesideProgram
{
    explicit UpdateFileBesideProgram (const std::vector<std::uint8_t>& image)
        : file (getExecutableFile().getParentDirectory().getChildFile (zeq::upd::fileName)),
          backup (file.getSiblingFile (juce::String (zeq::upd::fileName) + ".before-benchmark"))
    {
        if (file.existsAsFile())
            file.moveFileTo (backup);
        ok = file.replaceWithData (image.data(), image.size());
    }
    ~UpdateFileBesideProgram()
    {
        file.deleteFile();
        if (backup.existsAsFile())
            backup.moveFileTo (file);
    }
    juce::File file, backup;
    bool ok = false;
};
} // namespace

int main (int argc, char** argv)
{
    int runs = 5;
    std::size_t size = 4u << 20;
    bool native = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--size" && i + 1 < argc)
            size = static_cast<std::size_t> (std::strtoull (argv[++i], nullptr, 0));
        else if (arg == "--native")
            native = true;
        else
        {
            std::fprintf (stderr, "usage: controller_pipeline_benchmark [--runs N] [--size BYTES] [--native]\n");
            return 2;
        }
    }
    if (size < 7)
    {
        std::fprintf (stderr, "--size must be at least 7 bytes\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI toolkit;

    const auto sections = sectionsOf (size);
    UpdateFileBesideProgram updateFile (zeq::buildUpdateImage ("123", sections));
    if (! updateFile.ok)
    {
        std::fprintf (stderr, "cannot write %s\n", updateFile.file.getFullPathName().toRawUTF8());
        return 1;
    }

    std::shared_ptr<zeq::emulator::SimulatedHidHost> simulated;
    std::shared_ptr<zeq::emulator::DeviceModel> model;
    std::shared_ptr<HidHost> inner;
    if (native)
    {
        inner = zeq::platform::createNativeHidHost();
    }
    else
    {
        simulated = std::make_shared<zeq::emulator::SimulatedHidHost>();
        model = std::make_shared<zeq::emulator::DeviceModel>();
        simulated->plugModel (model);
        inner = simulated;
    }
    auto timing = std::make_shared<TimingHost> (inner);
    zeq::platform::installHidHost (timing);

    std::printf ("host: %s; update: %zu bytes in 7 sections; %d runs\n",
                 native ? "native (hidapi)" : "in-process simulated host, emulated device answering at once", size,
                 runs);
    std::printf ("%-4s %-9s %9s %12s %9s %9s %9s %9s %9s %9s\n", "run", "loop", "exchanges", "exchanges/s", "mean us",
                 "p50 us", "p90 us", "p99 us", "max us", "wall ms");
    auto row = [] (int run, const char* loop, const Timing& t, double wallSeconds) {
        std::printf ("%-4d %-9s %9zu %12.0f %9.2f %9.2f %9.2f %9.2f %9.0f ", run, loop, t.exchanges, t.perSecond(),
                     t.meanMicros(), t.medianMicros, t.p90Micros, t.p99Micros, t.maxMicros);
        if (wallSeconds > 0)
            std::printf ("%9.1f\n", wallSeconds * 1000.0);
        else
            std::printf ("%9s\n", "-");
    };

    // A first, unmeasured update warms the caches and records the packets the bare loop replays.
    std::vector<std::vector<unsigned char>> packets;
    if (! runPipeline (*timing, true).ok)
    {
        std::fprintf (stderr, "warm-up: the update did not complete\n");
        return 1;
    }
    packets = timing->recorded();

    std::vector<Timing> pipes, bares, tools;
    std::vector<double> wall, toolWall;
    for (int run = 1; run <= runs; ++run)
    {
        if (model != nullptr)
            model->clearRecords();

        const auto pipe = runPipeline (*timing, false);
        if (! pipe.ok)
        {
            std::fprintf (stderr, "run %d: the update did not complete\n", run);
            return 1;
        }
        if (model != nullptr && ! model->report().accepted())
        {
            std::fprintf (stderr, "run %d: the device did not accept the update:\n%s\n", run,
                          model->reportJson().c_str());
            return 1;
        }

        if (model != nullptr)
            model->clearRecords();
        Timing bare;
        if (! runBareLoop (*timing, packets, bare))
            return 1;

        if (model != nullptr)
            model->clearRecords();
        const auto tool = runZequpd (*timing, timing, updateFile.file.getFullPathName().toStdString());
        if (! tool.ok || (model != nullptr && ! model->report().accepted()))
        {
            std::fprintf (stderr, "run %d: zequpd did not complete the update\n", run);
            return 1;
        }

        row (run, "pipeline", pipe.timing, pipe.wallSeconds);
        row (run, "bare", bare, 0.0);
        row (run, "zequpd", tool.timing, tool.wallSeconds);
        pipes.push_back (pipe.timing);
        bares.push_back (bare);
        tools.push_back (tool.timing);
        wall.push_back (pipe.wallSeconds);
        toolWall.push_back (tool.wallSeconds);
    }

    // The machine's other work shows as long gaps in single exchanges; the median exchange and
    // the best run are the figures least disturbed by it.
    auto pick = [] (const std::vector<Timing>& v, auto key) {
        std::vector<double> values;
        for (const auto& t : v)
            values.push_back (key (t));
        return values;
    };
    auto best = [] (std::vector<double> v) { return *std::min_element (v.begin(), v.end()); };
    const auto pipeMean = pick (pipes, [] (const Timing& t) { return t.meanMicros(); });
    const auto bareMean = pick (bares, [] (const Timing& t) { return t.meanMicros(); });
    const auto pipeP50 = pick (pipes, [] (const Timing& t) { return t.medianMicros; });
    const auto bareP50 = pick (bares, [] (const Timing& t) { return t.medianMicros; });

    std::printf ("\nover %d runs (median of runs; best run in brackets):\n", runs);
    std::printf (
        "  bare write-wait-read loop: %.0f exchanges/s [%.0f]; per exchange %.2f us mean [%.2f], %.2f us median\n",
        1e6 / median (bareMean), 1e6 / best (bareMean), median (bareMean), best (bareMean), median (bareP50));
    std::printf (
        "  updater pipeline:          %.0f exchanges/s [%.0f]; per exchange %.2f us mean [%.2f], %.2f us median\n",
        1e6 / median (pipeMean), 1e6 / best (pipeMean), median (pipeMean), best (pipeMean), median (pipeP50));
    std::printf (
        "  updater overhead per exchange (goal <= 50 us): %.2f us from the means [%.2f], %.2f us from the medians\n",
        median (pipeMean) - median (bareMean), best (pipeMean) - best (bareMean), median (pipeP50) - median (bareP50));
    std::printf ("  pipeline / bare exchanges per second: %.3f [%.3f]\n", median (bareMean) / median (pipeMean),
                 best (bareMean) / best (pipeMean));
    std::printf (
        "  %zu-byte update, Start to final screen: %.1f ms [%.1f] (includes the 100 ms pause after the finish reply)\n",
        size, median (wall) * 1000.0, best (wall) * 1000.0);
    const auto toolMean = pick (tools, [] (const Timing& t) { return t.meanMicros(); });
    const auto toolP50 = pick (tools, [] (const Timing& t) { return t.medianMicros; });
    std::printf (
        "  zequpd flash:              %.0f exchanges/s [%.0f]; per exchange %.2f us mean [%.2f], %.2f us median\n",
        1e6 / median (toolMean), 1e6 / best (toolMean), median (toolMean), best (toolMean), median (toolP50));
    std::printf ("  zequpd / window pipeline exchanges per second: %.3f [%.3f]\n",
                 median (pipeMean) / median (toolMean), best (pipeMean) / best (toolMean));
    std::printf (
        "  %zu-byte update, zequpd flash start to exit: %.1f ms [%.1f] (finding and opening the device included)\n",
        size, median (toolWall) * 1000.0, best (toolWall) * 1000.0);

    zeq::platform::installHidHost (nullptr);
    return 0;
}
