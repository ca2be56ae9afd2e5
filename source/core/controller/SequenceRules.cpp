/*
 * Pure predicates that gate sequence changes: with updFileValid 0 only seqLanguage may be left,
 * otherwise whatever is not seqComplete or seqError.
 */
#include "SequenceRules.h"

namespace zeq
{

bool sequenceMayChange (int currentSequence, int updFileValid)
{
    if (currentSequence != seqLanguage && updFileValid == 0)
        return false;
    return currentSequence != seqComplete && currentSequence != seqError;
}

bool pendingRequestApplies (int currentSequence, int pendingSequence)
{
    return currentSequence > seqLanguage && pendingSequence != -1;
}

} // namespace zeq
