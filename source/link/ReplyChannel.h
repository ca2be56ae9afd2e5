// The device's side of the firmware transfer's link, for the updater window and zequpd alike: each
// packet goes out through the device controller, and the device's next input report, handed over
// by the owner's input callback, answers it. One rule, kept here only: a reply answers only its own
// exchange, and nothing is sent after a stop.
#pragma once

#include "transfer/FirmwareTransfer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

class HidCtrl;

namespace zeq::link
{

/** The device's last reply, its event, and the stop that ends the exchanges.

    Threads: takeReport runs on the message thread (the owner's inputCallBack); clearAndWake on the
    watcher thread (device found or gone) or any other; exchange and pause on the transfer worker,
    one call at a time; stop and the readers on any thread. The reply bytes are atomics, so a
    device event that writes them while the worker reads after an earlier wake-up is a race of
    values, never undefined behaviour. The object must outlive the worker's use of it. */
class ReplyChannel
{
public:
    /** Bytes of the reply kept: the device's input reports are at most 64 bytes. */
    static constexpr std::size_t replySize = 256;

    /** A zeroed reply, no wake-up pending, not stopped. */
    ReplyChannel();

    /** Copies the controller's last input report (at most 256 bytes) into the reply and, when wake
        is true, answers the exchange that waits. A report of length 0 changes nothing. Message
        thread. */
    void takeReport (HidCtrl& ctrl, bool wake);

    /** Zeroes the reply and wakes the exchange that waits, which then reads code 0: a device found
        or gone during the transfer, or a stop. Any thread. */
    void clearAndWake();

    /** One exchange of the transfer: unless stopped, resets the reply event, sends packetSize
        bytes of packet through ctrl.setData (a packet that did not go out shows as a missing reply,
        and is not counted), then waits at most timeoutMs. Unanswered on a time-out, and
        at once (nothing sent) once stopped. The reset comes right before the send, so a reply or
        wake-up left over from an earlier exchange cannot answer this one. Worker thread. */
    zeq::transfer::Reply exchange (HidCtrl& ctrl, const std::uint8_t* packet, int timeoutMs);

    /** Waits ms milliseconds, or until stopped. Worker thread. */
    void pause (int ms);

    /** Ends the exchanges: once it returns, no packet goes out through exchange (a send under way
        when it was called has completed), and the exchange that waits, like every later one,
        returns unanswered at once. Any thread except the worker inside exchange; harmless when
        called again. */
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
    std::atomic<std::uint8_t> replyBuffer[replySize]; // the device's last reply: code, progress, ...
    juce::WaitableEvent replyEvent;                   // a reply is in replyBuffer, or it was cleared
    juce::WaitableEvent stopEvent { true }; // stays signalled once stopped: pause returns at once
    std::mutex sendLock;                     // orders a send against stop
    std::atomic<bool> stopped { false };
    std::atomic<std::uint64_t> sent { 0 };
    std::atomic<std::uint64_t> tried { 0 };

    ReplyChannel (const ReplyChannel&) = delete;
    ReplyChannel& operator= (const ReplyChannel&) = delete;
};

} // namespace zeq::link
