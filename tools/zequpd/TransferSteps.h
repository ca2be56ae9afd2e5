// Follows a firmware transfer exchange by exchange, so that zequpd can tell what each packet was
// (start, section request, data block, finish) and, when the transfer fails, where and why.
#pragma once

#include "UpdateFile.h"
#include "transfer/FirmwareTransfer.h"

#include <string>

namespace zeq::tool
{

/** What an exchange of the transfer is. */
struct TransferStep
{
    enum Kind { startPacket, sectionRequest, dataBlock, finishRequest, ended };

    Kind kind = startPacket;
    int section = 0;  ///< sectionRequest and dataBlock: 1..7
    int block = 0;    ///< dataBlock: 0-based
    int blocks = 0;   ///< dataBlock, and an accepted sectionRequest: the section's blocks
    int poll = 0;     ///< finishRequest: 0-based number of the request
};

/** Why a wait ended other than by the device's answer. */
enum class DeviceEvent
{
    none,
    removed,   ///< the device was unplugged during the wait
    found      ///< a device was (re)found during the wait
};

/** Mirrors the order in which runFirmwareTransfer exchanges packets (its rules: the start packet,
    per section a request and, when accepted, its blocks, then the finish request while the device
    is busy), fed with each reply. It does not drive the transfer; it only names its steps.

    One thread (the transfer worker) calls it, in the transfer's order. */
class TransferSteps
{
public:
    /** table: the validated file's sections (kept by reference; must outlive this object). */
    explicit TransferSteps (const SectionTable& table);

    /** The step the coming exchange is. Call it once before each exchange. */
    const TransferStep& beginExchange();

    /** The step of the last exchange begun. */
    const TransferStep& current() const { return step; }

    /** The reply to the current exchange (answered false: a time-out, or a stop), the time-out it
        had, and a device event seen during its wait. Moves to the step that follows and notes the
        first failure. */
    void replied (const zeq::transfer::Reply& reply, int timeoutMs, DeviceEvent event);

    /** The transfer read the accepted current section's data: false when the update file could not
        be opened again. */
    void sectionRead (bool ok);

    /** Whether the reply accepted the section request. */
    static bool accepts (const zeq::transfer::Reply& reply) { return reply.answered && reply.code == zeq::transfer::REPLY_ACK; }

    /** The first failure, e.g. "section 3, block 5 of 24: no reply within 2 s"; empty when none. */
    const std::string& failure() const { return firstFailure; }

private:
    void fail (const std::string& reason);
    void afterSection();

    const SectionTable& table;
    TransferStep step;
    bool awaitingRead = false;
    std::string firstFailure;
};

/** A step as the messages name it: "start", "section 3 request", "section 3, block 5 of 24",
    "finish request 2". */
std::string describeStep (const TransferStep& step);

} // namespace zeq::tool
