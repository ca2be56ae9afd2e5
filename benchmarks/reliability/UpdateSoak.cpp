// Update soak: N whole updates through the real updater screen and its session (MainComponent, the
// UpdateSession's worker, HidCtrl, HidUtil) against the emulated device on the in-process
// simulated host, each with a random section layout: lengths from 0 to 70 KiB (block boundaries
// and empty sections well represented), random flags and versions, random sections declined by
// the device, and now and then a device that answers busy before it finishes. Every update must end in the complete
// screen, and the device must hold every section it accepted byte-exact, with nothing of a
// declined section received.
//
//   reliability_update_soak [--updates N] [--seed S]     (default 1000 updates, seed 1)
//
// Prints one line per figure and exits with 1 on any failure. The program writes ZEQ470UP.upd
// beside itself for each update and removes it at the end. Run it from the AddressSanitizer build
// to check for leaks as well; take the memory figures from a plain build.
#include "AlineButton.h"
#include "DeviceModel.h"
#include "FileLocations.h"
#include "HidCtrl.h"
#include "MainComponent.h"
#include "MessageLoop.h"
#include "ProcessMemory.h"
#include "SimulatedHidHost.h"
#include "UpdateFileWriter.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
using zeq::emulator::DeviceModel;
using zeq::emulator::FaultPlan;
using zeq::emulator::SectionState;

using zeq::bench::heapInUseKilobytes;
using zeq::bench::residentKilobytes;

/** The loop's idle step while an update is waited for: each update waits on the screen and the
    transfer several times, and a short step keeps a thousand of them within minutes. */
constexpr std::chrono::microseconds idleStep { 100 };
using zeq::harness::pumpPending;
using zeq::harness::pumpUntil;

struct Layout
{
    std::array<zeq::SectionSource, 7> sections;
    std::set<int> declined;
    int busy = 0;
};

Layout randomLayout (std::mt19937& rng)
{
    Layout layout;
    std::size_t total = 0;
    for (std::size_t i = 0; i < 7; ++i)
    {
        std::size_t length = 0;
        switch (rng() % 5)
        {
            case 0: length = 0; break;
            case 1: length = 1024 * (rng() % 71); break;
            case 2: length = 1024 * (rng() % 70) + 1; break;
            default: length = rng() % (70 * 1024 + 1); break;
        }
        auto& s = layout.sections[i];
        s.data.resize (length);
        for (auto& b : s.data)
            b = static_cast<std::uint8_t> (rng());
        s.version = static_cast<std::uint16_t> (rng());
        s.flag = rng() % 2 == 0;
        total += length;
        if (rng() % 4 == 0)
            layout.declined.insert (static_cast<int> (i + 1));
    }
    if (total == 0)
        layout.sections[rng() % 7].data.assign (1 + rng() % 3000, 0x5A); // never an empty update
    layout.busy = rng() % 10 == 0 ? 1 + static_cast<int> (rng() % 2) : 0;
    return layout;
}

/** One update through the screen. Returns an empty string on success, else what went wrong. */
std::string runOneUpdate (zeq::emulator::SimulatedHidHost& host, const Layout& layout, const std::string& digits,
                          const juce::File& updateFile, std::uint64_t& acceptedBytes, int& acceptedSections)
{
    const auto image = zeq::buildUpdateImage (digits, layout.sections);
    if (! updateFile.replaceWithData (image.data(), image.size()))
        return "the update file could not be written";

    FaultPlan plan;
    plan.declinedSections = layout.declined;
    plan.finishBusyCount = layout.busy;
    auto model = std::make_shared<DeviceModel> (0x0102, plan);

    auto component = std::make_unique<MainComponent>();
    component->setSize (406, 156);
    if (component->session().updFileValid != 1)
        return "the update file was not valid";

    // The device arrives once the screen exists; its report is waited for to its end.
    host.plugModel (model);
    if (! pumpUntil (
            [&] {
                const std::lock_guard<std::recursive_mutex> hold (component->session().sequenceLock);
                return component->session().pendingSequence == zeq::seqReady
                       && component->session().currentVersion.load() == 102;
            },
            5000, idleStep))
        return "the device never reached the screen";

    component->actionButton->triggerClick(); // OK
    if (! pumpUntil ([&] { return component->session().sequence.load() == zeq::seqReady; }, 5000, idleStep))
        return "OK did not lead to the ready screen";
    component->actionButton->triggerClick(); // Start
    if (! pumpUntil (
            [&] {
                const int s = component->session().sequence.load();
                return (s == zeq::seqComplete || s == zeq::seqError) && ! component->session().workerRunning();
            },
            60000, idleStep))
        return "the transfer did not end";

    std::string problem;
    if (component->session().sequence.load() != zeq::seqComplete)
        problem = "the update ended in the error screen";

    component.reset();
    host.unplug (host.deviceOf (model));
    pumpPending();

    const auto report = model->report();
    if (problem.empty() && ! report.accepted())
        problem = "the device did not accept the update";
    if (problem.empty() && report.sessions.size() != 1)
        problem = "the device saw " + std::to_string (report.sessions.size()) + " sessions";
    for (std::size_t i = 0; problem.empty() && i < 7; ++i)
    {
        const auto& s = report.sessions[0].sections[i];
        const int k = static_cast<int> (i + 1);
        if (layout.declined.count (k) != 0)
        {
            if (s.state != SectionState::declined || s.blocksReceived != 0)
                problem = "declined section " + std::to_string (k) + " received data";
        }
        else if (! s.ok() || s.data != layout.sections[i].data)
        {
            problem = "section " + std::to_string (k) + " differs from the file";
        }
        else
        {
            acceptedBytes += s.data.size();
            ++acceptedSections;
        }
    }
    return problem;
}
} // namespace

int main (int argc, char** argv)
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    int updates = 1000;
    unsigned seed = 1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--updates" && i + 1 < argc)
            updates = std::atoi (argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            seed = static_cast<unsigned> (std::strtoul (argv[++i], nullptr, 10));
        else
        {
            std::fprintf (stderr, "usage: reliability_update_soak [--updates N] [--seed S]\n");
            return 2;
        }
    }
    if (updates < 1)
        return 2;

    // Everything is drawn offscreen; English texts whatever the machine's locale.
    ::setenv ("DISPLAY", ":4711", 1);
    ::setenv ("LANGUAGE", "en", 1);
    ::setenv ("LC_ALL", "en_US.UTF-8", 1);

    int failures = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        auto host = std::make_shared<zeq::emulator::SimulatedHidHost>();
        zeq::platform::installHidHost (host);

        const auto updateFile = getExecutableFile().getParentDirectory().getChildFile (zeq::upd::fileName);
        std::mt19937 rng (seed);
        const int warmUp = std::min (10, updates);
        long rssBefore = -1, heapBefore = -1;
        std::uint64_t acceptedBytes = 0;
        int acceptedSections = 0, declinedSections = 0;
        const auto start = Clock::now();

        for (int u = 1; u <= updates; ++u)
        {
            if (u == warmUp + 1)
            {
                rssBefore = residentKilobytes();
                heapBefore = heapInUseKilobytes();
            }
            const Layout layout = randomLayout (rng);
            declinedSections += static_cast<int> (layout.declined.size());
            const std::string digits = std::to_string (100 + rng() % 900);
            const auto problem = runOneUpdate (*host, layout, digits, updateFile, acceptedBytes, acceptedSections);
            if (! problem.empty())
            {
                ++failures;
                std::printf ("update %d: %s\n", u, problem.c_str());
            }
            if (u % 100 == 0)
                std::printf ("... %d updates, %d failures, heap in use %ld KB\n", u, failures, heapInUseKilobytes());
        }
        const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();
        pumpPending();
        const long rssAfter = residentKilobytes();
        const long heapAfter = heapInUseKilobytes();

        updateFile.deleteFile();
        zeq::platform::installHidHost (nullptr);
        host.reset();

        std::printf ("updates: %d (seed %u)\n", updates, seed);
        std::printf ("failures: %d\n", failures);
        std::printf ("sections accepted byte-exact: %d (%.1f MiB), declined with nothing received: %d\n",
                     acceptedSections, static_cast<double> (acceptedBytes) / (1024.0 * 1024.0), declinedSections);
        std::printf ("seconds: %.1f (%.0f ms per update)\n", seconds, seconds * 1000.0 / updates);
        std::printf ("rss_kb after %d warm-up updates: %ld\n", warmUp, rssBefore);
        std::printf ("rss_kb at the end: %ld\n", rssAfter);
        std::printf ("heap_in_use_kb after %d warm-up updates: %ld\n", warmUp, heapBefore);
        std::printf ("heap_in_use_kb at the end: %ld\n", heapAfter);
        std::printf ("result: %s\n", failures == 0 ? "all exact" : "FAILED");
    }
    return failures == 0 ? 0 : 1;
}
