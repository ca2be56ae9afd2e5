// device_idle_cpu_benchmark: CPU the device link uses while nothing happens.
//
// Starts the toolkit's message loop and a HidCtrl as the updater does, lets it settle, then
// measures the process's CPU time (getrusage) over a window of wall time (30 s by default) with
// the message loop idling, and prints it as a percentage of one core, with a per-thread breakdown
// from /proc/self/task. The goal is at most 0.3 % of one core, with no device and with a held
// device.
//
// A wake-up every 10 ms is the watcher's floor, and its price depends on the machine (a few
// microseconds on bare metal, tens inside some virtual machines). So a bare 10 ms nanosleep loop
// runs beside it on a thread of its own, and both figures are printed: the device link's CPU
// (the process without that thread) and the bare loop's.
//
//   device_idle_cpu_benchmark [--seconds N] [--simulated | --simulated-device] [--no-baseline] [--json]
//
// By default the native host is used (whatever matching device is plugged in is held; inside the
// test VM the USB gadget). --simulated installs the in-process host with no device,
// --simulated-device the same with the emulated device plugged in.
#include "HidCtrl.h"
#include "SimulatedHidHost.h"
#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace
{
struct Owner : HidHandler
{
    void removalCallBack() override { ++removals; }
    void matchingCallBack() override { ++matchings; }
    void inputCallBack() override { ++inputs; }
    std::atomic<int> removals { 0 }, matchings { 0 }, inputs { 0 };
};

double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + static_cast<double> (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/** CPU time of each thread of this process in seconds, by thread id (from schedstat, in ns). */
std::map<int, double> threadCpu()
{
    std::map<int, double> cpu;
    if (DIR* dir = opendir ("/proc/self/task"))
    {
        while (dirent* entry = readdir (dir))
        {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream stat (std::string ("/proc/self/task/") + entry->d_name + "/schedstat");
            long long ns = 0;
            if (stat >> ns)
                cpu[std::atoi (entry->d_name)] = static_cast<double> (ns) / 1e9;
        }
        closedir (dir);
    }
    return cpu;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) / 1e9;
}

/** A bare 10 ms nanosleep loop: what waking up every 10 ms costs on this machine. */
class BareTimerLoop
{
public:
    void start()
    {
        thread = std::thread ([this] {
            tid = static_cast<int> (syscall (SYS_gettid));
            const timespec period { 0, 10 * 1000 * 1000 };
            while (! stop)
            {
                if (measuring && startCpu < 0)
                    startCpu = threadCpuSeconds();
                nanosleep (&period, nullptr);
            }
            cpu = threadCpuSeconds() - std::max (0.0, startCpu.load());
        });
    }

    void beginMeasuring() { measuring = true; }

    double finish()
    {
        stop = true;
        thread.join();
        return cpu;
    }

    std::atomic<int> tid { 0 };

private:
    std::thread thread;
    std::atomic<bool> stop { false }, measuring { false };
    std::atomic<double> startCpu { -1.0 };
    double cpu = 0;
};

} // namespace

int main (int argc, char** argv)
{
    int seconds = 30;
    bool simulated = false, simulatedDevice = false, json = false, baseline = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--simulated") == 0)
            simulated = true;
        else if (std::strcmp (argv[i], "--simulated-device") == 0)
            simulated = simulatedDevice = true;
        else if (std::strcmp (argv[i], "--json") == 0)
            json = true;
        else if (std::strcmp (argv[i], "--no-baseline") == 0)
            baseline = false;
        else
        {
            std::fprintf (stderr,
                          "usage: %s [--seconds N] [--simulated | --simulated-device] [--no-baseline] [--json]\n",
                          argv[0]);
            return 2;
        }
    }

    juce::ScopedJuceInitialiser_GUI toolkit;

    std::shared_ptr<zeq::emulator::SimulatedHidHost> host;
    if (simulated)
    {
        host = std::make_shared<zeq::emulator::SimulatedHidHost>();
        if (simulatedDevice)
            host->plugModel (std::make_shared<zeq::emulator::DeviceModel>());
        zeq::platform::installHidHost (host);
    }

    Owner owner;
    auto* ctrl = new HidCtrl();
    ctrl->initialize (&owner, true);
    zeq::harness::runLoopFor (std::chrono::milliseconds (1000)); // settle: the first passes, a plug's enumeration
    const bool held = ctrl->connection != HidCtrl::connNone;

    BareTimerLoop bare;
    if (baseline)
    {
        bare.start();
        zeq::harness::runLoopFor (std::chrono::milliseconds (50));
    }

    const auto threadsBefore = threadCpu();
    const double cpuBefore = cpuSeconds();
    bare.beginMeasuring();
    const auto wallBefore = std::chrono::steady_clock::now();
    zeq::harness::runLoopFor (std::chrono::seconds (seconds));
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallBefore).count();
    const double processCpu = cpuSeconds() - cpuBefore;
    const auto threadsAfter = threadCpu();
    const double bareCpu = baseline ? bare.finish() : 0.0;
    const bool stillHeld = ctrl->connection != HidCtrl::connNone;

    ctrl->finalize();
    delete ctrl;
    zeq::platform::installHidHost (nullptr);

    const double linkCpu = std::max (0.0, processCpu - bareCpu);
    const double percent = 100.0 * linkCpu / wall;
    const double barePercent = 100.0 * bareCpu / wall;
    const char* hostName = simulated ? "simulated" : "native";
    const bool deviceHeld = held && stillHeld;

    if (json)
    {
        std::printf (
            "{\"host\": \"%s\", \"deviceHeld\": %s, \"seconds\": %.3f, \"cpuSeconds\": %.6f, "
            "\"percentOfOneCore\": %.4f, \"bareTimerPercent\": %s, \"goalPercent\": 0.3, \"withinGoal\": %s}\n",
            hostName, deviceHeld ? "true" : "false", wall, linkCpu, percent,
            baseline ? std::to_string (barePercent).c_str() : "null", percent <= 0.3 ? "true" : "false");
    }
    else
    {
        std::printf (
            "device link idle CPU, %s host, %s: %.3f %% of one core over %.1f s (%.4f s CPU; goal <= 0.3 %%: %s)\n",
            hostName, deviceHeld ? "device held" : "no device", percent, wall, linkCpu,
            percent <= 0.3 ? "met" : "missed");
        if (baseline)
            std::printf ("bare 10 ms nanosleep loop on this machine: %.3f %% of one core\n", barePercent);
        for (const auto& [tid, after] : threadsAfter)
        {
            if (tid == bare.tid)
                continue;
            const auto before = threadsBefore.find (tid);
            const double used = after - (before != threadsBefore.end() ? before->second : 0.0);
            std::printf ("  thread %d: %.4f s\n", tid, used);
        }
    }
    return 0;
}
