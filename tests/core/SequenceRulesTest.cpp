/*
 * Calls sequenceMayChange and pendingRequestApplies directly, without a controller, to pin down
 * when the current sequence may be replaced and when a request must wait.
 */
#include "controller/SequenceRules.h"

#include <gtest/gtest.h>

using namespace zeq;

TEST (SequenceRules, FinalSequencesAndAnInvalidFileHoldTheScreen)
{
    for (int s = seqLanguage; s <= seqError; ++s)
    {
        const bool final = s == seqComplete || s == seqError;
        EXPECT_EQ (sequenceMayChange (s, 1), ! final) << s;
        // With an invalid file seqReady holds as well; seqLanguage alone lets go.
        EXPECT_EQ (sequenceMayChange (s, 0), s == seqLanguage) << s;
    }
}

TEST (SequenceRules, RequestsWaitWhileTheLanguageScreenShows)
{
    EXPECT_FALSE (pendingRequestApplies (seqLanguage, seqReady));
    EXPECT_FALSE (pendingRequestApplies (seqReady, -1));
    EXPECT_TRUE (pendingRequestApplies (seqNotConnected, seqReady));
    EXPECT_TRUE (pendingRequestApplies (seqUpdating, seqComplete));
}
