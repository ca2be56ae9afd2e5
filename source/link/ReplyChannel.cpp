#include "ReplyChannel.h"

#include "HidCtrl.h"

#include <algorithm>
#include <chrono>

namespace zeq::link
{

ReplyChannel::ReplyChannel()
{
    for (auto& b : replyBuffer)
        b.store (0, std::memory_order_relaxed);
}

void ReplyChannel::answer()
{
    {
        // Without the lock, a waiter that has just found replied false could miss the notification
        // and sleep until its time-out.
        const std::lock_guard<std::mutex> hold (replyEvent.lock);
        replyEvent.replied = true;
    }
    replyEvent.changed.notify_all();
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

    {
        // Under the event's lock, so that a device event cannot clear the reply between its copy
        // and its answer.
        const std::lock_guard<std::mutex> hold (replyEvent.lock);
        for (int i = 0; i < n; ++i)
            replyBuffer[i].store (report[i], std::memory_order_relaxed);
        if (wake)
            replyEvent.replied = true;
    }
    if (wake)
        replyEvent.changed.notify_all();
}

void ReplyChannel::clearAndWake()
{
    {
        const std::lock_guard<std::mutex> hold (replyEvent.lock);
        // The device answered the exchange before it went (a device that restarts right after
        // its finished reply): the answer stands, as it does before a stop.
        if (replyEvent.replied)
            return;
        for (auto& b : replyBuffer)
            b.store (0, std::memory_order_relaxed);
        replyEvent.replied = true;
    }
    replyEvent.changed.notify_all();
}

zeq::transfer::Reply ReplyChannel::exchange (HidCtrl& ctrl, const std::uint8_t* packet, int timeoutMs)
{
    if (! send (ctrl, packet))
        return {};
    return awaitReply (timeoutMs);
}

bool ReplyChannel::send (HidCtrl& ctrl, const std::uint8_t* packet)
{
    // stop() takes this lock, so a stop either comes before the check (nothing is sent) or after
    // the send (its wake-up then ends the wait that follows).
    const std::lock_guard<std::mutex> hold (sendLock);
    if (stopped.load())
        return false;
    {
        const std::lock_guard<std::mutex> event (replyEvent.lock);
        replyEvent.replied = false;
    }
    if (ctrl.setData (packet, zeq::transfer::packetSize))
        sent.fetch_add (1);
    tried.fetch_add (1);
    return true;
}

zeq::transfer::Reply ReplyChannel::awaitReply (int timeoutMs)
{
    std::unique_lock<std::mutex> event (replyEvent.lock);
    replyEvent.changed.wait_for (event, std::chrono::milliseconds (timeoutMs),
                                 [this] { return replyEvent.replied || replyEvent.stopped; });
    if (! replyEvent.replied)
        return {};
    replyEvent.replied = false;
    return { true, replyBuffer[0].load (std::memory_order_relaxed), replyBuffer[1].load (std::memory_order_relaxed) };
}

void ReplyChannel::pause (int ms)
{
    std::unique_lock<std::mutex> event (replyEvent.lock);
    // A reply does not end the pause: the predicate looks at stopped alone.
    replyEvent.changed.wait_for (event, std::chrono::milliseconds (ms), [this] { return replyEvent.stopped; });
}

void ReplyChannel::stop()
{
    {
        const std::lock_guard<std::mutex> hold (sendLock);
        stopped = true;
    }
    {
        const std::lock_guard<std::mutex> event (replyEvent.lock);
        replyEvent.stopped = true;
    }
    replyEvent.changed.notify_all();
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
