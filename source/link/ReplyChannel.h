// The device's side of the firmware transfer's link, for the updater window and zequpd alike: each
// packet goes out through the device controller, and the device's next input report, handed over
// by the owner's input callback, answers it. One rule, kept here only: a reply answers only its own
// exchange, and nothing is sent after a stop.
#pragma once

#include "transfer/FirmwareTransfer.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

class HidCtrl;

namespace zeq::link
{

/** The device's last reply (replyBuffer), its event (replyEvent), and the stop that ends the
    exchanges.

    Threads: takeReport runs on the message thread (the owner's inputCallBack); clearAndWake on the
    watcher thread (device found or gone) or any other; exchange, send, awaitReply and pause on the
    transfer worker, one call at a time; stop and the readers on any thread. The reply bytes are
    atomics, so a device event that writes them while the worker reads after an earlier wake-up is
    a race of values, never undefined behaviour. The object must outlive the worker's use of it. */
class ReplyChannel
{
public:
    /** Bytes of the reply kept: the device's input reports are at most 64 bytes. */
    static constexpr std::size_t replySize = 256;

    /** A zeroed reply, no reply pending, not stopped. */
    ReplyChannel();

    /** Copies the controller's last input report (at most 256 bytes) into the reply and, when wake
        is true, answers the exchange that waits. A report of length 0 changes nothing. Message
        thread. */
    void takeReport (HidCtrl& ctrl, bool wake);

    /** Zeroes the reply and answers the exchange that waits with it, which then reads code 0: a
        device found or gone during the transfer. A reply that has come and is not yet taken stays
        (the device answered before it went); the wait it answers is then ended by that reply.
        Any thread. */
    void clearAndWake();

    /** One exchange of the transfer: send, then awaitReply. Unanswered at once (nothing sent) once
        stopped. Worker thread. */
    zeq::transfer::Reply exchange (HidCtrl& ctrl, const std::uint8_t* packet, int timeoutMs);

    /** The first half of exchange: unless stopped, forgets any reply still pending and sends
        packetSize bytes of packet through ctrl.setData (a packet the controller refuses shows as a
        missing reply, and is not counted as sent). The forgetting comes right before the send, so
        a reply or wake-up left over from an earlier exchange cannot answer this one. False (and
        nothing sent) once stopped. Worker thread. */
    bool send (HidCtrl& ctrl, const std::uint8_t* packet);

    /** The second half of exchange: waits at most timeoutMs for the reply to what send sent. A
        reply that has come is returned even when a stop came after it (the device did answer:
        for the last finish request that is the update's completion); without one, unanswered on
        a time-out, or at once once stopped. Worker thread. */
    zeq::transfer::Reply awaitReply (int timeoutMs);

    /** Waits ms milliseconds, or until stopped. Worker thread. */
    void pause (int ms);

    /** Ends the exchanges: once it returns, no packet goes out (a send under way when it was
        called has completed), and a wait without a reply, like every later exchange, returns
        unanswered at once. Any thread except the worker inside send; harmless when called again. */
    void stop();

    /** Whether stop has been called. Any thread. */
    bool isStopped() const;

    /** Byte i of the reply; 0 beyond replySize. Any thread. */
    std::uint8_t byte (std::size_t i) const;

    /** Packets that went out to the device so far (a send the controller refused is not
        counted). Any thread. */
    std::uint64_t packetsSent() const;

    /** Packets handed to the device controller so far, whether or not they went out. Any thread. */
    std::uint64_t packetsTried() const;

private:
    /** A reply (or an empty one) is in replyBuffer for the exchange that waits, or a stop came. */
    struct Event
    {
        std::mutex lock;
        std::condition_variable changed;
        bool replied = false; // under lock
        bool stopped = false; // under lock
    };

    std::atomic<std::uint8_t> replyBuffer[replySize]; // the device's last reply: code, progress, ...
    Event replyEvent;
    std::mutex sendLock; // orders a send against stop
    std::atomic<bool> stopped { false };
    std::atomic<std::uint64_t> sent { 0 };
    std::atomic<std::uint64_t> tried { 0 };

    void answer();

    ReplyChannel (const ReplyChannel&) = delete;
    ReplyChannel& operator= (const ReplyChannel&) = delete;
};

} // namespace zeq::link
