// What a firmware transfer reports of its own steps, for callers that tell the user where it stands
// and, when it fails, where and why (zequpd). The window needs none of it.
#pragma once

#include <cstdint>

namespace zeq::transfer
{

/** The device's answer to one packet. */
struct Reply
{
    bool answered = false;     ///< false: no reply within the time-out
    std::uint8_t code = 0;     ///< byte 0 of the reply; a cleared reply buffer reads as 0
    std::uint8_t progress = 0; ///< byte 1: the device's progress in percent
};

/** One exchange of the transfer, as the transfer itself names it. */
struct TransferStep
{
    enum class Kind
    {
        start,          ///< the start packet
        sectionRequest, ///< the request for a section
        dataBlock,      ///< one 1024-byte block of an accepted section
        finishRequest   ///< the finish request, asked again while the device is busy
    };

    Kind kind = Kind::start;
    int section = 0; ///< sectionRequest and dataBlock: 1..7
    int block = 0;   ///< dataBlock: 1..blocks
    int blocks = 0;  ///< dataBlock: the section's blocks
    int poll = 0;    ///< finishRequest: 1 for the first request, 2 for the next, ...
};

/** Why a transfer failed: the first failure, which decides its end. */
struct TransferFailure
{
    enum class Kind
    {
        noReply,        ///< no answer within timeoutMs (also: every exchange after a stop)
        wrongReply,     ///< answered with another code (0 when a device event cleared the reply)
        fileUnreadable, ///< the update file could not be read again to compare it
        fileChanged     ///< the update file no longer holds the bytes that were checked
    };

    Kind kind = Kind::noReply;
    TransferStep step;         ///< the exchange it came at; for the file: the step that was next
    Reply reply;               ///< wrongReply: the answer
    std::uint8_t expected = 0; ///< wrongReply: the code wanted (a finish request also takes 0xF7)
    int timeoutMs = 0;         ///< noReply: the time-out of the exchange
};

/** Receives the steps of one transfer as they happen. Every call comes on the transfer's own
    (worker) thread, one at a time, in the order of the protocol; the observer must outlive the
    transfer. All members do nothing by default. */
class TransferObserver
{
public:
    virtual ~TransferObserver() = default;

    /** The step whose packet goes out next. */
    virtual void stepBegins (const TransferStep&) {}

    /** The device's answer to the step (answered false: none). */
    virtual void stepAnswered (const TransferStep&, const Reply&) {}

    /** The device has taken all of section k (its last block was accepted; at once for an empty
        section it accepted): length data bytes. */
    virtual void sectionReceived (int /*k*/, std::uint32_t /*length*/) {}

    /** The progress the transfer has just set (TransferLink::setProgress): the device's own
        percentage / 100. */
    virtual void progressSet (double /*value*/) {}

    /** The first failure; the transfer then ends (after the finish request where one follows). */
    virtual void failed (const TransferFailure&) {}
};

} // namespace zeq::transfer
