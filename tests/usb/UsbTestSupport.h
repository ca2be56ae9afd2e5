// Helpers for the tests that run inside the USB tier's VM: the message thread, the kernel's view
// of the gadget, child processes and waiting with a guard time.
#pragma once

#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zeq::usbtest
{

/** Generous guard for anything the emulated machine does (a USB enumeration takes about a second
    under emulation); reaching it means the event never came, not that it was slow. */
constexpr std::chrono::seconds guardTime { 20 };

using zeq::harness::onMessageThread;

/** Counters and flags shared between callback threads and the test, with waiting. */
class Waiter
{
public:
    /** Runs change under the lock and wakes waiters. */
    void update (const std::function<void()>& change)
    {
        {
            std::lock_guard<std::mutex> l (lock);
            change();
        }
        changed.notify_all();
    }

    /** Waits until condition (evaluated under the lock) holds; false when the guard time passed. */
    bool waitFor (const std::function<bool()>& condition, std::chrono::milliseconds limit = guardTime)
    {
        std::unique_lock<std::mutex> l (lock);
        return changed.wait_for (l, limit, condition);
    }

    /** Reads under the lock. */
    template <typename F>
    auto read (F f)
    {
        std::lock_guard<std::mutex> l (lock);
        return f();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
};

/** The hidraw nodes the kernel lists for a USB device with these IDs (from sysfs). */
std::vector<std::string> hidrawNodesFor (std::uint16_t vendorID, std::uint16_t productID);

/** Waits until the kernel lists (present) or no longer lists (!present) a hidraw node for the IDs. */
bool waitForHidraw (std::uint16_t vendorID, std::uint16_t productID, bool present);

/** A child process with its standard output read line by line. */
class Child
{
public:
    /** Starts argv[0] (a path) with the arguments; standard error stays the test's. */
    explicit Child (const std::vector<std::string>& argv);

    /** Sends SIGTERM if still running and waits for the end. */
    ~Child();

    bool started() const { return pid > 0; }

    /** Waits for an output line equal to line; false on end of output or after the guard time.
        Lines read meanwhile are kept in output(). */
    bool waitForLine (const std::string& line);

    /** Sends SIGTERM and returns the exit status (-1 when it did not exit normally). */
    int terminate();

    const std::vector<std::string>& output() const { return lines; }

private:
    int pid = -1;
    int outFd = -1;
    std::string pending;
    std::vector<std::string> lines;
    int status = -1;
    bool ended = false;
};

} // namespace zeq::usbtest
