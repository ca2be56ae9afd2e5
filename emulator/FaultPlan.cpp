// The fault plan's decisions: what the plan says of a section, a finish request and a packet.
#include "FaultPlan.h"

#include <utility>

namespace zeq::emulator
{

bool FaultPlan::declines (int section) const
{
    return declinedSections.count (section) != 0;
}

bool FaultPlan::answersBusy (int busyAnswers) const
{
    // The count excludes the request being answered: with finishBusyCount 2, requests arriving
    // after 0 and 1 busy answers get busy, and the one after 2 does not. The default 0 is never
    // busy.
    return busyAnswers < finishBusyCount;
}

const char* faultName (FaultKind kind)
{
    switch (kind)
    {
        case FaultKind::wrongCode: return "wrongCode";
        case FaultKind::noReply: return "noReply";
        case FaultKind::lateReply: return "lateReply";
        case FaultKind::unplug: return "unplug";
    }
    return "";
}

bool stepMatches (const Step& wanted, const Step& seen, bool seenIsLastBlock)
{
    if (wanted.kind != seen.kind)
        return false;
    switch (seen.kind)
    {
        case StepKind::start: return true;
        case StepKind::unexpected: return true;
        case StepKind::section: return wanted.section == seen.section;
        case StepKind::finish: return wanted.poll == seen.poll;
        case StepKind::block:
            if (wanted.section != seen.section)
                return false;
            // Any negative wanted block, not just -1, means the last one.
            return wanted.block >= 0 ? wanted.block == seen.block : seenIsLastBlock;
    }
    return false;
}

// The fired flags are sized from the member, not from the parameter, which has been moved from by
// then; this relies on faultPlan being declared before fired.
ActiveFaultPlan::ActiveFaultPlan (FaultPlan plan)
    : faultPlan (std::move (plan)),
      fired (faultPlan.faults.size(), false)
{
}

const StepFault* ActiveFaultPlan::take (const Step& seen, bool seenIsLastBlock)
{
    for (std::size_t i = 0; i < faultPlan.faults.size(); ++i)
    {
        const auto& fault = faultPlan.faults[i];
        // A fault with once false ignores its fired flag, so it keeps matching and hides later
        // faults for the same step.
        if ((fault.once && fired[i]) || ! stepMatches (fault.step, seen, seenIsLastBlock))
            continue;
        fired[i] = true;
        return &fault;
    }
    return nullptr;
}

} // namespace zeq::emulator
