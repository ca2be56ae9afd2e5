/*
 * Turns a step or a failure of the transfer into the words the user reads. describeFailure() first
 * settles where it happened, taking describeStep()'s name for the packet or a coarser place for a
 * file problem. It then adds why, from the failure's kind, the reply's code and the device event.
 */
#include "TransferText.h"

#include "transfer/TransferProtocol.h"

#include <cstdio>

namespace zeq::tool
{
using zeq::transfer::TransferFailure;
using zeq::transfer::TransferStep;

namespace
{
std::string hex (std::uint8_t code)
{
    char text[8];
    // At least two upper-case digits, so 6 gives "0x06"; with the terminating null that takes five
    // of the eight bytes.
    std::snprintf (text, sizeof text, "0x%02X", static_cast<unsigned> (code));
    return text;
}

/** The codes an answer to the step may carry to go on. */
std::string expectedCodes (const TransferFailure& failure)
{
    // A finish request has two good answers, so failure.expected alone would not name them both.
    if (failure.step.kind == TransferStep::Kind::finishRequest)
        return hex (zeq::transfer::REPLY_FINISHED) + " or " + hex (zeq::transfer::REPLY_BUSY);
    return hex (failure.expected);
}
} // namespace

std::string describeStep (const TransferStep& step)
{
    switch (step.kind)
    {
        case TransferStep::Kind::start: return "start";
        case TransferStep::Kind::sectionRequest: return "section " + std::to_string (step.section) + " request";
        case TransferStep::Kind::dataBlock:
            // The numbers are printed as they come: "block 5 of 24" is step.block 5, not 4.
            return "section " + std::to_string (step.section) + ", block " + std::to_string (step.block) + " of "
                   + std::to_string (step.blocks);
        case TransferStep::Kind::finishRequest: return "finish request " + std::to_string (step.poll);
    }
    return "?";
}

std::string describeFailure (const TransferFailure& failure, DeviceEvent event)
{
    // A file problem comes before the step's packet: it is named by what was about to be sent.
    const bool fileProblem = failure.kind == TransferFailure::Kind::fileChanged
                             || failure.kind == TransferFailure::Kind::fileUnreadable;
    std::string where = describeStep (failure.step);
    if (fileProblem)
        where = failure.step.kind == TransferStep::Kind::start ? "before the start"
                                                               : "section " + std::to_string (failure.step.section);
    switch (failure.kind)
    {
        case TransferFailure::Kind::noReply:
            // Whole seconds: 2000 ms gives "2 s", and a remainder is dropped.
            return where + ": no reply within " + std::to_string (failure.timeoutMs / 1000) + " s";
        case TransferFailure::Kind::wrongReply:
            // Code 0 is put down to a device event when there was one; without one it falls
            // through to the general wording and shows as "0x00".
            if (failure.reply.code == 0 && event == DeviceEvent::removed)
                return where + ": the device was unplugged";
            if (failure.reply.code == 0 && event == DeviceEvent::found)
                return where + ": the device was plugged in again, its state lost";
            return where + ": the device answered " + hex (failure.reply.code) + " where " + expectedCodes (failure)
                   + " was expected";
        case TransferFailure::Kind::fileUnreadable:
            return where + ": the update file could not be read again to compare it with what was checked";
        case TransferFailure::Kind::fileChanged: return where + ": the update file changed after it was checked";
    }
    return where;
}

} // namespace zeq::tool
