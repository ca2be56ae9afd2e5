// The readers' threads: open, tell the senders, read until stopped, and end in the background.
#include "hid/HidInputReader.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zeq::platform
{
namespace
{
constexpr std::size_t readBufferSize = 4096;
} // namespace

std::shared_ptr<HidInputReader> HidInputReader::start (const std::string& path, std::function<void()> afterOpen,
                                                       ReportHandler onReport)
{
    std::shared_ptr<HidInputReader> reader (new HidInputReader());
    // The thread gets a bare pointer and does not keep the reader alive, so the destructor has to
    // join it before the members go.
    reader->thread = std::thread (&HidInputReader::run, reader.get(), path, std::move (afterOpen),
                                  std::move (onReport));
    return reader;
}

HidInputReader::~HidInputReader()
{
    if (thread.joinable())
    {
        // Stop first: a thread blocked in read would otherwise keep the join waiting.
        requestStop();
        thread.join();
    }
}

void HidInputReader::requestStop()
{
    const std::lock_guard<std::mutex> hold (lock);
    stop = true;
    // Null while the open is still running; run then finds stop set and never reads. The lock
    // keeps run from destroying source during wake.
    if (source != nullptr)
        source->wake();
    openDone.notify_all();
}

void HidInputReader::waitForOpen()
{
    std::unique_lock<std::mutex> hold (lock);
    // A failed open sets opened too, so returning does not mean that the device can be read.
    openDone.wait_for (hold, openWaitLimit, [this] { return opened || stop; });
}

void HidInputReader::join()
{
    if (thread.joinable())
        thread.join();
}

void HidInputReader::run (std::string path, std::function<void()> afterOpen, ReportHandler onReport)
{
    // Opened without the lock, so a slow open does not hold up requestStop.
    auto opening = HidReportSource::open (path);
    HidReportSource* reading = nullptr;
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (! stop && opening != nullptr)
        {
            source = std::move (opening);
            reading = source.get();
        }
    }
    // Runs before opened is set, so a caller released by opened finds this step finished.
    if (reading != nullptr && afterOpen)
        afterOpen();
    {
        const std::lock_guard<std::mutex> hold (lock);
        opened = true;
        openDone.notify_all();
    }

    if (reading != nullptr)
    {
        std::vector<unsigned char> report (readBufferSize);
        for (;;)
        {
            const int n = reading->read (report.data(), report.size());
            if (n <= 0)
                break; // woken to stop, or the device has gone (the host's list drops it)
            onReport (report.data(), static_cast<std::size_t> (n));
        }
        const std::lock_guard<std::mutex> hold (lock);
        source.reset();
    }
    opening.reset(); // opened after a stop was asked for: closed unused
    // Comes after the source is closed, so waitToEnd returning true means the device is no longer
    // held open here.
    ended = true;
}

bool HidInputReader::waitToEnd (std::chrono::milliseconds limit) const
{
    const auto due = std::chrono::steady_clock::now() + limit;
    while (! ended)
    {
        if (std::chrono::steady_clock::now() >= due)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

//==============================================================================
void HidRetiredReaders::retire (std::shared_ptr<HidInputReader> reader)
{
    if (reader == nullptr)
        return;
    // Only asks for the stop; the thread is joined later by reapEnded or joinAll, so the caller
    // does not wait for it.
    reader->requestStop();
    const std::lock_guard<std::mutex> hold (lock);
    readers.push_back (std::move (reader));
}

void HidRetiredReaders::reapEnded()
{
    std::vector<std::shared_ptr<HidInputReader>> done;
    {
        const std::lock_guard<std::mutex> hold (lock);
        // Moves the ended readers to the back: running A, ended B, running C becomes A, C, B with
        // split at B.
        auto split = std::stable_partition (readers.begin(), readers.end(),
                                            [] (const auto& r) { return ! r->hasEnded(); });
        std::move (split, readers.end(), std::back_inserter (done));
        readers.erase (split, readers.end());
    }
    // Joined after the lock is released, so retire is not blocked meanwhile.
    join (done);
}

void HidRetiredReaders::joinAll()
{
    std::vector<std::shared_ptr<HidInputReader>> all;
    {
        const std::lock_guard<std::mutex> hold (lock);
        all.swap (readers);
    }
    join (all);
}

void HidRetiredReaders::join (std::vector<std::shared_ptr<HidInputReader>>& list)
{
    for (auto& reader : list)
        reader->join();
    list.clear();
}

} // namespace zeq::platform
