// The emulated ZEQ-470's fault plan: how the device misbehaves, and the decisions the plan makes
// for the protocol engine: which sections the device declines, how often it answers the finish
// request busy, and which fault fires on a packet. The text form that command lines and test
// scripts give a fault in is gadget/FaultText.h.
//
// No lock here: the plan is a value, and the plan in force (ActiveFaultPlan) belongs to one
// owner, the model, which asks it under its own lock.
#pragma once

#include "DeviceProtocol.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

namespace zeq::emulator
{

enum class FaultKind
{
    wrongCode, ///< process the packet, answer `code` instead, and act as answered: a section
               ///< answered other than 0xF9 is declined (0xF9 takes it), a start answered other
               ///< than 0xF8 is refused, a finish answered other than 0xFC goes on finishing
    noReply,   ///< process the packet, send nothing
    lateReply, ///< process the packet, answer correctly after `delay`
    unplug     ///< drop the packet unprocessed and unplug; back after `delay` (negative: never)
};

struct StepFault
{
    Step step;
    FaultKind kind = FaultKind::noReply;
    std::uint8_t code = 0;                 ///< wrongCode
    std::chrono::milliseconds delay { 0 }; ///< lateReply, unplug
    bool once = true;                      ///< fires the first time the step is seen only
};

/** How the device misbehaves. The default plan is a healthy device. */
struct FaultPlan
{
    std::set<int> declinedSections; ///< section numbers answered with replyDecline
    int finishBusyCount = 0;        ///< replyBusy answers to finish requests before replyFinished
    std::vector<StepFault> faults;

    /** Whether the device declines section k (1..7) when it is requested. */
    bool declines (int section) const;

    /** Whether the device answers a finish request busy, having answered busy busyAnswers times
        already in this session. */
    bool answersBusy (int busyAnswers) const;
};

/** The fault kind's name as the model's records give it: "wrongCode", "noReply", "lateReply",
    "unplug". */
const char* faultName (FaultKind kind);

/** Whether a packet the device took for step seen is the plan's step wanted: the same kind, and
    the same section, block (a wanted block of -1 is the section's last one, which seenIsLastBlock
    tells) or finish request number; any start packet, and any unexpected packet. Pure. */
bool stepMatches (const Step& wanted, const Step& seen, bool seenIsLastBlock);

/** A fault plan in force: the plan, and which of its faults have fired. Not thread-safe: its one
    owner (the model) calls it under its own lock. */
class ActiveFaultPlan
{
public:
    /** Puts plan in force, with none of its faults fired. */
    explicit ActiveFaultPlan (FaultPlan plan = {});

    /** The plan in force. */
    const FaultPlan& plan() const { return faultPlan; }

    /** The fault that fires on a packet the device took for step seen (seenIsLastBlock: it is the
        last block of its section), marked as fired; nullptr when none does. The first matching
        fault of the plan fires, unless it fires once only and has fired already. The pointer
        stays valid while this object lives and is not assigned. */
    const StepFault* take (const Step& seen, bool seenIsLastBlock);

private:
    FaultPlan faultPlan;
    std::vector<bool> fired; // one per fault of faultPlan
};

} // namespace zeq::emulator
