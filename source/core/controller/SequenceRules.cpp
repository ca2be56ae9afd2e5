#include "SequenceRules.h"

namespace zeq
{

Screen screenFor (int sequence, int updFileValid)
{
    if (sequence <= seqLanguage)
        return Screen::language;
    if (updFileValid == 0)
        return Screen::updateFileError;

    switch (sequence)
    {
        case seqNotConnected: return Screen::notConnected;
        case seqReady:        return Screen::ready;
        case seqUpdating:     return Screen::updating;
        case seqComplete:     return Screen::complete;
        default:              return Screen::error;
    }
}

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

bool screenShowsIcon (Screen screen)
{
    return screen == Screen::updateFileError || screen == Screen::notConnected || screen == Screen::error;
}

} // namespace zeq
