// The reading side of the native host's armed devices, and the readers' lifetimes.
//
// A reader is one thread per armed device: it opens the device's node for input reports
// (HidReportSource) and hands every report on until it is asked to stop or the device fails or
// goes. Starting returns at once, because the first open of a USB HID device can take tens of
// milliseconds in the kernel; a sender waits for that open to have been tried, so no reply can
// arrive before anyone listens. Stopping returns at once too: the reader ends in the background
// and is joined later (HidRetiredReaders), never by the caller that disarmed the device.
#pragma once

#include "hid/HidReportSource.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zeq::platform
{

/** One armed device's reading thread, and its report source once opened. Thread-safe. */
class HidInputReader
{
public:
    /** Runs on the reading thread for each input report (data valid during the call only). */
    using ReportHandler = std::function<void (const unsigned char* report, std::size_t length)>;

    /** A sender waits at most this long for the open to be tried. */
    static constexpr std::chrono::seconds openWaitLimit { 5 };

    /** Starts a reader of the node at path on a thread of its own. The thread opens the node's
        report source; when it opened and no stop was asked for meanwhile, it calls afterOpen
        (where the host opens the node for Output reports, so the first send does not pay for
        it); then it tells waitForOpen, and then passes every report to onReport until stopped or
        failed. Both handlers run on the reading thread and must not wait for whoever stops or
        joins the reader. */
    static std::shared_ptr<HidInputReader> start (const std::string& path, std::function<void()> afterOpen,
                                                  ReportHandler onReport);

    /** Asks the thread to stop and joins it, if that has not been done. Never on the reading
        thread (it holds no reference to its reader, so the last one is dropped elsewhere). */
    ~HidInputReader();

    /** Asks the thread to stop: a read in progress returns, and no report is handed on after the
        one being handed on. Returns at once. */
    void requestStop();

    /** Waits until the open has been tried (or a stop was asked for), at most openWaitLimit. */
    void waitForOpen();

    /** True once the thread has nothing left to do: it can be joined without waiting. */
    bool hasEnded() const { return ended; }

    /** How long a reader of a device that has gone is given to read what the device sent before
        it left: the node tells its end as soon as those reports are read. */
    static constexpr std::chrono::milliseconds leavingReadLimit { 200 };

    /** Waits until the thread has ended by itself (the device failed or went), at most limit;
        true when it has. Asks nothing of the thread: any thread but the reading one. */
    bool waitToEnd (std::chrono::milliseconds limit) const;

    /** Waits for the thread to end, if it has not been joined already. One caller at a time. */
    void join();

private:
    HidInputReader() = default;

    /** The thread's body. */
    void run (std::string path, std::function<void()> afterOpen, ReportHandler onReport);

    std::thread thread;
    std::mutex lock;
    std::condition_variable openDone;
    bool opened = false;                     // the open has been tried (guarded by lock)
    bool stop = false;                       // guarded by lock
    std::unique_ptr<HidReportSource> source; // guarded by lock while it is set or woken
    std::atomic<bool> ended { false };

    HidInputReader (const HidInputReader&) = delete;
    HidInputReader& operator= (const HidInputReader&) = delete;
};

/** The readers that were asked to stop and have not been joined yet: each is kept until its
    thread can be joined, so that disarming returns at once. Thread-safe; the joins happen outside
    its lock, on the thread that calls reapEnded or joinAll. */
class HidRetiredReaders
{
public:
    /** Asks reader to stop and keeps it until it is joined. Ignores nullptr. Returns at once. */
    void retire (std::shared_ptr<HidInputReader> reader);

    /** Joins and forgets the readers whose threads have ended; the others stay. Does not wait
        for a reader that is still running. */
    void reapEnded();

    /** Joins and forgets every reader kept, waiting for each to end. */
    void joinAll();

private:
    static void join (std::vector<std::shared_ptr<HidInputReader>>& list);

    std::mutex lock;
    std::vector<std::shared_ptr<HidInputReader>> readers; // guarded by lock
};

} // namespace zeq::platform
