/*
 * Works out from the replies which packet a transfer sends next, and puts failures into words. The
 * state is the current step, a mark that an accepted section's data has yet to be read, and the
 * first failure. Each exchange is one beginExchange followed by one replied; after an accepted
 * section request, sectionRead comes before the next beginExchange, or the section counts as too
 * large for memory. A failure after the start leads to the finish request, while a failed start or
 * any answer but busy to a finish request ends the transfer.
 */
#include "TransferSteps.h"

#include "transfer/TransferProtocol.h"

#include <cstdio>

namespace zeq::tool
{
using namespace zeq::transfer;

namespace
{
std::string hex (std::uint8_t code)
{
    char text[8];
    std::snprintf (text, sizeof text, "0x%02X", static_cast<unsigned> (code));
    return text;
}

/** Why a reply is not the expected one: a time-out, a device event, or another code. */
std::string problemOf (const Reply& reply, int timeoutMs, DeviceEvent event, const std::string& expected)
{
    // Whole seconds: 2000 ms gives "2 s", and a rest below a second is dropped.
    if (! reply.answered)
        return "no reply within " + std::to_string (timeoutMs / 1000) + " s";
    // A code of 0 alone does not tell a cleared reply from a real answer, so the event decides.
    // With no event it is reported as the device's answer 0x00.
    if (reply.code == 0 && event == DeviceEvent::removed)
        return "the device was unplugged";
    if (reply.code == 0 && event == DeviceEvent::found)
        return "the device was plugged in again, its state lost";
    return "the device answered " + hex (reply.code) + " where " + expected + " was expected";
}
} // namespace

std::string describeStep (const TransferStep& step)
{
    switch (step.kind)
    {
        case TransferStep::startPacket: return "start";
        case TransferStep::sectionRequest: return "section " + std::to_string (step.section) + " request";
        case TransferStep::dataBlock:
            return "section " + std::to_string (step.section) + ", block " + std::to_string (step.block + 1) + " of "
                   + std::to_string (step.blocks);
        case TransferStep::finishRequest: return "finish request " + std::to_string (step.poll + 1);
        case TransferStep::ended: break;
    }
    return "after the end";
}

TransferSteps::TransferSteps (const SectionTable& t) : table (t) {}

const TransferStep& TransferSteps::beginExchange()
{
    // An accepted section always has its data read before its blocks: an exchange without that
    // read is the finish request that follows a section the worker could not hold in memory.
    if (awaitingRead)
    {
        awaitingRead = false;
        fail ("section " + std::to_string (step.section) + ": too large to hold in memory");
        step = { TransferStep::finishRequest };
    }
    return step;
}

void TransferSteps::replied (const Reply& reply, int timeoutMs, DeviceEvent event)
{
    // Named before the switch moves step on, so a failure carries the name of the exchange that
    // failed.
    const std::string where = describeStep (step);
    switch (step.kind)
    {
        case TransferStep::startPacket:
            if (reply.answered && reply.code == REPLY_START_OK)
                step = { TransferStep::sectionRequest, 1 };
            else
            {
                fail (where + ": " + problemOf (reply, timeoutMs, event, hex (REPLY_START_OK)));
                step = { TransferStep::ended };
            }
            break;

        case TransferStep::sectionRequest:
            if (! reply.answered)
            {
                fail (where + ": " + problemOf (reply, timeoutMs, event, hex (REPLY_ACK)));
                step = { TransferStep::finishRequest };
            }
            else if (accepts (reply))
            {
                awaitingRead = true;
                // The step stays a sectionRequest until sectionRead is told the outcome. Section 3
                // with 24 blocks waits here as request 3 with blocks at 24, then becomes block 0
                // of 24.
                step.blocks = static_cast<int> (blockCount (table.sectionLength[step.section - 1]));
            }
            else
                afterSection(); // declined: no data for it
            break;

        case TransferStep::dataBlock:
        {
            // Blocks count from 0, so of 24 the one numbered 23 is the last, and only it is
            // expected to bring the section's own end code instead of the plain acknowledgement.
            const bool last = step.block + 1 == step.blocks;
            const std::uint8_t expected = last ? sectionEndReply (step.section) : REPLY_ACK;
            if (reply.answered && reply.code == expected)
            {
                if (last)
                    afterSection();
                else
                    ++step.block;
            }
            else
            {
                fail (where + ": " + problemOf (reply, timeoutMs, event, hex (expected)));
                // Assigning a fresh step puts the other fields back to 0, so the poll count starts
                // from the first request.
                step = { TransferStep::finishRequest };
            }
            break;
        }

        case TransferStep::finishRequest:
            if (reply.answered && reply.code == REPLY_BUSY)
                ++step.poll;
            else
            {
                if (! (reply.answered && reply.code == REPLY_FINISHED))
                    fail (where + ": " + problemOf (reply, timeoutMs, event, hex (REPLY_FINISHED) + " or " + hex (REPLY_BUSY)));
                step = { TransferStep::ended };
            }
            break;

        case TransferStep::ended:
            break;
    }
}

void TransferSteps::sectionRead (bool ok)
{
    awaitingRead = false;
    if (! ok)
    {
        fail ("section " + std::to_string (step.section) + ": the update file could not be opened again");
        step = { TransferStep::finishRequest };
    }
    else if (step.blocks == 0)
        afterSection();
    else
        step = { TransferStep::dataBlock, step.section, 0, step.blocks };
}

void TransferSteps::afterSection()
{
    if (step.section < upd::sectionCount)
        step = { TransferStep::sectionRequest, step.section + 1 };
    else
        step = { TransferStep::finishRequest };
}

void TransferSteps::fail (const std::string& reason)
{
    // A later failure may only follow from the first, so it must not hide where the trouble began.
    if (firstFailure.empty())
        firstFailure = reason;
}

} // namespace zeq::tool
