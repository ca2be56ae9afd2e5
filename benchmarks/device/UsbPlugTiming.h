// What the device-link benchmarks on the USB gadget share: the times of the kernel's hidraw uevents,
// the times of HidCtrl's callbacks to its owner, and a summary of a list of durations.
#pragma once

#include "HidHandler.h"

#include <libudev.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zeq::bench
{
using Clock = std::chrono::steady_clock;

/** Times of hidraw uevents, as they reach a libudev monitor of this process in a thread that does
    nothing else: by default the kernel's own netlink source, or with source "udev" the udev
    daemon's events, sent once its rules have run (both readable without privileges). The time is
    taken when the event is in hand. */
class UeventClock
{
public:
    explicit UeventClock (const char* source = "kernel")
    {
        context = udev_new();
        monitor = udev_monitor_new_from_netlink (context, source);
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
struct CallbackClock : public HidHandler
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

    /** The time of the n-th call recorded in list (1-based), or nothing after limit. */
    std::optional<Clock::time_point> waitForCount (std::vector<Clock::time_point>& list, std::size_t n,
                                                   std::chrono::milliseconds limit = std::chrono::seconds (20))
    {
        std::unique_lock<std::mutex> l (lock);
        if (! changed.wait_for (l, limit, [&] { return list.size() >= n; }))
            return std::nullopt;
        return list[n - 1];
    }
};

struct Summary
{
    std::size_t count = 0;
    double min = 0, median = 0, p95 = 0, max = 0;
};

inline Summary summarise (std::vector<double> ms)
{
    Summary s;
    s.count = ms.size();
    if (ms.empty())
        return s;
    std::sort (ms.begin(), ms.end());
    auto at = [&] (double q) {
        return ms[std::min (ms.size() - 1, static_cast<std::size_t> (q * static_cast<double> (ms.size() - 1) + 0.5))];
    };
    s.min = ms.front();
    s.median = at (0.5);
    s.p95 = at (0.95);
    s.max = ms.back();
    return s;
}

/** The header line of a table of summaries. */
inline void printSummaryHeader()
{
    std::printf ("%-44s %6s %9s %9s %9s %9s\n", "figure (ms)", "n", "min", "median", "p95", "max");
}

inline void printSummary (const char* name, const Summary& s)
{
    std::printf ("%-44s %6zu %9.2f %9.2f %9.2f %9.2f\n", name, s.count, s.min, s.median, s.p95, s.max);
}

inline double msBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

} // namespace zeq::bench
