#include "Bench.h"

#include "AttachedDevices.h"
#include "BenchReport.h"
#include "DeviceIds.h"
#include "DeviceSelector.h"
#include "Flash.h"
#include "JsonText.h"
#include "OnMessageThread.h"
#include "Question.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace zeq::tool
{

namespace
{
using Clock = std::chrono::steady_clock;
using zeq::platform::HidAccess;
using zeq::platform::HidDeviceId;
using zeq::platform::HidDeviceInfo;

/** How long the parent looks between two looks at the device list in station mode, and at most
    between two looks at a stop while children run. */
constexpr int lookMs = 10;

/** How long a child waits for its device to show in its own list: the parent saw it, but the
    child's look at the system comes a moment later. */
constexpr int childWaitSeconds = 3;

//==============================================================================
/** The children of a run: each started through the runner, its standard output read by a thread
    of its own, every line and every end handed to the parent's thread as one queue of events.

    The parent's thread calls every member; the reading threads only push. The destructor stops
    the children still running and waits for them and their readers. */
class Children
{
public:
    struct Event
    {
        std::size_t index = 0;           ///< the device's index, as given to start
        std::optional<std::string> line; ///< a line of its output; nullopt: the child has ended
        int exitStatus = 0;              ///< its exit status, once ended
    };

    /** runner: null refuses every start. */
    explicit Children (DeviceRunner* r)
        : runner (r)
    {
    }

    ~Children()
    {
        stopAll();
        for (auto& reader : readers)
            reader.join();
    }

    /** Starts the child of device index; false, with why, when it cannot be started. */
    bool start (std::size_t index, const std::vector<std::string>& args, std::string& error)
    {
        if (runner == nullptr)
        {
            error = "this zequpd cannot start a process per device";
            return false;
        }
        auto child = runner->start (args, error);
        if (child == nullptr)
            return false;
        auto* started = child.get();
        {
            const std::lock_guard<std::mutex> hold (lock);
            children.push_back (std::move (child));
            if (stopping)
                started->stop();
        }
        ++runningCount;
        readers.emplace_back ([this, started, index] {
            while (auto line = started->readLine())
                push ({ index, std::move (line), 0 });
            push ({ index, std::nullopt, started->wait() });
        });
        return true;
    }

    /** The next event, waiting up to ms for one. */
    std::optional<Event> next (int ms)
    {
        std::unique_lock<std::mutex> hold (lock);
        if (! arrived.wait_for (hold, std::chrono::milliseconds (ms), [this] { return ! events.empty(); }))
            return std::nullopt;
        auto event = std::move (events.front());
        events.pop_front();
        if (! event.line)
            --runningCount;
        return event;
    }

    /** Stops every child running now and every one started from now on. */
    void stopAll()
    {
        const std::lock_guard<std::mutex> hold (lock);
        stopping = true;
        for (auto& child : children)
            child->stop();
    }

    /** Children started whose end has not yet been taken with next. */
    int running() const { return runningCount; }

private:
    void push (Event event)
    {
        const std::lock_guard<std::mutex> hold (lock);
        events.push_back (std::move (event));
        arrived.notify_one();
    }

    DeviceRunner* const runner;
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Event> events;
    std::vector<std::unique_ptr<DeviceChild>> children;
    std::vector<std::thread> readers;
    bool stopping = false;
    int runningCount = 0;
};

//==============================================================================
/** One device of the run. */
struct Device
{
    HidDeviceInfo info;                   ///< as the parent's list showed it when its child started
    std::vector<HidDeviceId> appearances; ///< its appearances while its child ran (a restart adds one)
    nlohmann::json result;                ///< its result event; null until known
    bool ended = false;
};

/** One run of flash for several devices, or station mode. */
class Bench
{
public:
    Bench (const FlashOptions& o, Environment& e)
        : options (o),
          env (e),
          report (o.json ? makeJsonBenchReport (e.out, e.err)
                         : makeTextBenchReport (e.out, e.err, progressTextOf (o, e), o.each))
    {
    }

    int run()
    {
        // Checked here too, so that an invalid file starts no child at all.
        const auto checked = checkFlashFile (options.file, env.trustedKeys, early);
        if (! checked)
            return endEarly();
        fileVersion = checked->version;

        env.host->watchAccessOf (zeq::device::vendorID, zeq::device::productID);
        env.host->buildDeviceList();
        const int status = options.each ? station() : together();
        onMessageThread ([this] { env.host->releaseDeviceList(); });
        return status;
    }

private:
    //==============================================================================
    // --all and several --device: the devices chosen at the start, all at once.

    int together()
    {
        std::vector<HidDeviceInfo> chosen;
        if (! choose (chosen))
            return endEarly();
        if (! options.yes && ! confirmed (chosen))
            return endEarly();
        if (options.yes)
            report->chosen (chosen, fileVersion, options.ifOlder);

        Children children (env.runner.get());
        const StopRequest::Scope stopping (env.stop, [&children] { children.stopAll(); });
        for (const auto& d : chosen)
            startChild (children, d);
        bool stopped = false;
        while (children.running() > 0)
        {
            stopped = stoppedWhileRunning (children) || stopped;
            if (const auto event = children.next (lookMs))
                take (*event);
        }
        return sumUp (devices.size() > 1, stopped);
    }

    /** Waits (up to --wait) for the devices to update: every ZEQ-470 attached, or those the
        selectors name, each exactly once. */
    bool choose (std::vector<HidDeviceInfo>& chosen)
    {
        const auto deadline = Clock::now() + std::chrono::seconds (options.waitSeconds);
        for (;;)
        {
            const auto attached = attachedDevices (*env.host);
            const auto selection = selectDevices (attached, options.devices);
            if (selection.problem.empty() && ! selection.devices.empty())
            {
                chosen = selection.devices;
                return true;
            }
            if (! selection.problem.empty() && ! selection.noneMatched)
                return refuseSelection (attached, selection.problem);
            if (Clock::now() >= deadline)
            {
                const std::string waited = options.waitSeconds > 0
                                               ? " (waited " + std::to_string (options.waitSeconds) + " s)"
                                               : "";
                if (attached.empty())
                    return failEarly (exitNoDevice, "no-device", "no ZEQ-470 is attached" + waited);
                return refuseSelection (attached, selection.problem + waited);
            }
            if (env.stop.waitFor (lookMs))
                return failEarly (exitInterrupted, "interrupted", "interrupted while waiting for the devices");
        }
    }

    bool refuseSelection (const std::vector<HidDeviceInfo>& attached, const std::string& problem)
    {
        early.devices = attached;
        return failEarly (exitUsage, "usage", problem + "; nothing was sent");
    }

    /** The one question for every device: each with both versions. */
    bool confirmed (const std::vector<HidDeviceInfo>& chosen)
    {
        int toUpdate = 0;
        for (const auto& d : chosen)
            toUpdate += ! options.ifOlder || versionVerdict (versionOfRelease (d.releaseNumber), fileVersion).empty()
                            ? 1
                            : 0;
        if (toUpdate == 0)
            return true; // every one is current or newer: nothing to send, nothing to ask
        const auto answer = askOnTerminal (
            env, chosenDevicesText (chosen, fileVersion, options.ifOlder) + "Update "
                     + (toUpdate == 1 ? "this ZEQ-470" : "these " + std::to_string (toUpdate) + " ZEQ-470s") + " to "
                     + versionText (fileVersion) + "? [y/N] ");
        if (answer == Answer::stopped)
            return failEarly (exitInterrupted, "interrupted", "interrupted before the update started");
        if (answer == Answer::yes)
            return true;
        return failEarly (exitDeclined, "not-confirmed", "not updated: the update was not confirmed");
    }

    //==============================================================================
    // --each: every ZEQ-470 as it is plugged in.

    int station()
    {
        report->stationWaiting (fileVersion);
        Children children (env.runner.get());
        const StopRequest::Scope stopping (env.stop, [&children] { children.stopAll(); });
        bool stopped = false;
        for (;;)
        {
            if (env.stop.requested())
            {
                // A stop while nothing runs is station mode's normal end.
                stopped = stoppedWhileRunning (children) || stopped;
                if (children.running() == 0)
                    break;
            }
            else if (countReached() && children.running() == 0)
                break;
            else if (! countStarted())
                lookForDevices (children);
            if (const auto event = children.next (lookMs))
                take (*event);
        }
        return sumUp (true, stopped);
    }

    bool countStarted() const { return options.count > 0 && static_cast<int> (devices.size()) >= options.count; }
    bool countReached() const { return options.count > 0 && finished >= options.count; }

    /** Starts a child for each new device; an appearance that is a device's restart (while its
        child runs, or the one its child saw once it has ended) is not a new device. */
    void lookForDevices (Children& children)
    {
        for (const auto& d : attachedDevices (*env.host))
        {
            if (handled.count (d.id) != 0)
                continue;
            if (auto* running = runningFor (d))
            {
                running->appearances.push_back (d.id);
                handled.insert (d.id);
                continue;
            }
            if (takeExpectedRestart (d))
            {
                handled.insert (d.id);
                continue;
            }
            if (d.access == HidAccess::pending || countStarted())
                continue; // its access is still being set up: looked at again
            handled.insert (d.id);
            startChild (children, d);
        }
    }

    Device* runningFor (const HidDeviceInfo& d)
    {
        for (auto& device : devices)
            if (! device.ended && isSameDevice (device.info, d))
                return &device;
        return nullptr;
    }

    bool takeExpectedRestart (const HidDeviceInfo& d)
    {
        for (auto it = expectedRestarts.begin(); it != expectedRestarts.end(); ++it)
            if (isSameDevice (*it, d))
            {
                expectedRestarts.erase (it);
                return true;
            }
        return false;
    }

    /** A device whose child saw it come back from its restart: that appearance is no new device.
        When this list does not show it yet (each process hears of the system's changes in its own
        time), the next appearance of the same device is that restart. */
    void noteRestart (const Device& device)
    {
        if (! options.each || ! member (device.result, "versionAfterNumber").is_number())
            return;
        for (const auto& d : attachedDevices (*env.host))
            if (handled.count (d.id) == 0 && isSameDevice (d, device.info))
            {
                handled.insert (d.id);
                return;
            }
        if (device.appearances.size() < 2)
            expectedRestarts.push_back (device.info);
    }

    //==============================================================================
    // The children.

    std::vector<std::string> childArgs (const HidDeviceInfo& d) const
    {
        std::vector<std::string> args { "flash",
                                        "--json",
                                        "--yes",
                                        "--wait",
                                        std::to_string (childWaitSeconds),
                                        "--device",
                                        DeviceSelector::naming (d).text(),
                                        "--verify",
                                        std::to_string (options.verifySeconds) };
        if (options.ifOlder)
            args.push_back ("--if-older");
        args.push_back ("--");
        args.push_back (options.file);
        return args;
    }

    void startChild (Children& children, const HidDeviceInfo& d)
    {
        const auto index = devices.size();
        devices.push_back ({ d, { d.id }, nullptr, false });
        report->started (index, d);
        std::string error;
        if (! children.start (index, childArgs (d), error))
            ended (index, madeResult (d, exitFailed, "failed", "its process could not be started: " + error));
    }

    /** Whether a stop came while children ran (the stop's scope has passed it on to each). */
    bool stoppedWhileRunning (const Children& children) const { return env.stop.requested() && children.running() > 0; }

    void take (const Children::Event& event)
    {
        auto& device = devices[event.index];
        if (! event.line)
        {
            if (device.result.is_null())
                device.result = madeResult (
                    device.info, event.exitStatus == 0 ? exitFailed : event.exitStatus, "failed",
                    "its process ended without a result (exit status " + std::to_string (event.exitStatus) + ")");
            ended (event.index, device.result);
            return;
        }
        const auto e = nlohmann::json::parse (*event.line, nullptr, false);
        const auto kind = member (e, "event");
        if (kind == "summary" || e.is_discarded())
            return; // the parent sums up itself
        if (kind == "result")
            device.result = e;
        else
            report->childEvent (event.index, *event.line, e);
    }

    void ended (std::size_t index, const nlohmann::json& result)
    {
        auto& device = devices[index];
        device.result = result;
        device.ended = true;
        ++finished;
        report->deviceResult (index, result);
        noteRestart (device);
    }

    nlohmann::json madeResult (const HidDeviceInfo& d, int status, const char* name, std::string reason) const
    {
        FlashResult r { status, name, std::move (reason) };
        r.device = d;
        r.versionBefore = versionOfRelease (d.releaseNumber);
        r.fileVersion = fileVersion;
        return resultJson (r);
    }

    //==============================================================================
    int sumUp (bool several, bool stopped)
    {
        std::vector<nlohmann::json> results;
        for (const auto& d : devices)
            results.push_back (d.result);
        const auto summary = summarize (results, several, stopped);
        report->summary (summary);
        return summary.exitStatus;
    }

    bool failEarly (int status, const char* name, std::string reason)
    {
        early.exitStatus = status;
        early.status = name;
        early.reason = std::move (reason);
        return false;
    }

    /** The run never started the devices: its result, as the one-device flash's. */
    int endEarly()
    {
        early.fileVersion = fileVersion;
        report->result (early);
        report->summary (summarize ({ resultJson (early) }, false, false));
        return early.exitStatus;
    }

    const FlashOptions& options;
    Environment& env;
    std::unique_ptr<BenchReport> report;
    int fileVersion = -1;
    FlashResult early { exitSuccess, "complete" }; ///< why the run ended before it started the devices
    std::vector<Device> devices;                   ///< in the order their children started
    std::set<HidDeviceId> handled;                 ///< station mode: appearances already taken care of
    std::vector<HidDeviceInfo> expectedRestarts;   ///< station mode: see noteRestart
    int finished = 0;
};
} // namespace

int runBench (const FlashOptions& options, Environment& env)
{
    return Bench (options, env).run();
}

} // namespace zeq::tool
