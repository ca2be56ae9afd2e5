#include "controller/SequenceRules.h"

#include <gtest/gtest.h>

using namespace zeq;

TEST (SequenceRules, ScreenFollowsSequenceAndFileValidity)
{
    const struct { int sequence, valid; Screen screen; bool icon; } cases[] = {
        { seqLanguage, 1, Screen::language, false },
        { seqLanguage, 0, Screen::language, false },
        { seqNotConnected, 1, Screen::notConnected, true },
        { seqReady, 1, Screen::ready, false },
        { seqUpdating, 1, Screen::updating, false },
        { seqComplete, 1, Screen::complete, false },
        { seqError, 1, Screen::error, true },
        { seqNotConnected, 0, Screen::updateFileError, true },
        { seqReady, 0, Screen::updateFileError, true },
        { seqComplete, 0, Screen::updateFileError, true },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (screenFor (c.sequence, c.valid), c.screen) << c.sequence << "/" << c.valid;
        EXPECT_EQ (screenShowsIcon (screenFor (c.sequence, c.valid)), c.icon) << c.sequence << "/" << c.valid;
    }
}

TEST (SequenceRules, FinalSequencesAndAnInvalidFileHoldTheScreen)
{
    for (int s = seqLanguage; s <= seqError; ++s)
    {
        const bool final = s == seqComplete || s == seqError;
        EXPECT_EQ (sequenceMayChange (s, 1), ! final) << s;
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
