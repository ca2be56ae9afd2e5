#include "ReplyChannel.h"

#include "HidCtrl.h"

#include <algorithm>

namespace zeq::link
{

ReplyChannel::ReplyChannel()
{
    for (auto& b : replyBuffer)
        b.store (0, std::memory_order_relaxed);
}

void ReplyChannel::takeReport (HidCtrl& ctrl, bool wake)
{
    // The copy and its length are read together under the controller's lock: the watcher thread
    // refills or clears them when a device is found or gone, possibly right now.
    unsigned char report[HidCtrl::inputDataSize];
    const int length = ctrl.copyInputData (report, sizeof (report));
    const int n = std::min (length, static_cast<int> (replySize));
    if (n <= 0)
        return;

    for (int i = 0; i < n; ++i)
        replyBuffer[i].store (report[i], std::memory_order_relaxed);

    if (wake)
        replyEvent.signal();
}

void ReplyChannel::clearAndWake()
{
    for (auto& b : replyBuffer)
        b.store (0, std::memory_order_relaxed);
    replyEvent.signal();
}

zeq::transfer::Reply ReplyChannel::exchange (HidCtrl& ctrl, const std::uint8_t* packet, int timeoutMs)
{
    {
        // stop() takes this lock, so a stop either comes before the check (nothing is sent) or
        // after the send (its wake-up then follows the reset and ends the wait below).
        const std::lock_guard<std::mutex> hold (sendLock);
        if (stopped.load())
            return {};
        replyEvent.reset();
        if (ctrl.setData (const_cast<unsigned char*> (packet), zeq::transfer::packetSize))
            sent.fetch_add (1);
        tried.fetch_add (1);
    }

    if (! replyEvent.wait (timeoutMs) || stopped.load())
        return {};

    return { true, replyBuffer[0].load (std::memory_order_relaxed), replyBuffer[1].load (std::memory_order_relaxed) };
}

void ReplyChannel::pause (int ms)
{
    stopEvent.wait (ms);
}

void ReplyChannel::stop()
{
    {
        const std::lock_guard<std::mutex> hold (sendLock);
        stopped = true;
    }
    stopEvent.signal();
    clearAndWake();
}

bool ReplyChannel::isStopped() const
{
    return stopped.load();
}

std::uint8_t ReplyChannel::byte (std::size_t i) const
{
    return i < replySize ? replyBuffer[i].load (std::memory_order_relaxed) : 0;
}

std::uint64_t ReplyChannel::packetsSent() const
{
    return sent.load();
}

std::uint64_t ReplyChannel::packetsTried() const
{
    return tried.load();
}

} // namespace zeq::link
