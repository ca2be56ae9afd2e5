#include "screens/ScreenTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace zeq;

TEST (ScreenTable, ScreenFollowsSequenceFileValidityAndTheDevicesAbsence)
{
    constexpr auto none = DeviceAbsence::notAttached;
    constexpr auto denied = DeviceAbsence::accessDenied;
    const struct
    {
        int sequence;
        bool valid;
        DeviceAbsence absence;
        Screen screen;
        Icon icon;
    } cases[] = {
        { seqLanguage, true, none, Screen::language, Icon::none },
        { seqLanguage, false, denied, Screen::language, Icon::none },
        { seqNotConnected, true, none, Screen::notConnected, Icon::warning },
        { seqNotConnected, true, denied, Screen::noAccess, Icon::warning },
        { seqReady, true, none, Screen::ready, Icon::none },
        { seqReady, true, denied, Screen::ready, Icon::none }, // no variant: the sequence's own
        { seqUpdating, true, none, Screen::updating, Icon::none },
        { seqComplete, true, none, Screen::complete, Icon::none },
        { seqError, true, denied, Screen::error, Icon::warning },
        { seqNotConnected, false, none, Screen::updateFileError, Icon::warning },
        { seqNotConnected, false, denied, Screen::updateFileError, Icon::warning },
        { seqReady, false, none, Screen::updateFileError, Icon::warning },
        { seqComplete, false, none, Screen::updateFileError, Icon::warning },
    };
    for (const auto& c : cases)
    {
        const auto screen = screenFor ({ c.sequence, c.valid, c.absence });
        EXPECT_EQ (screen, c.screen) << c.sequence << "/" << c.valid << "/" << static_cast<int> (c.absence);
        EXPECT_EQ (layoutOf (screen).icon, c.icon) << layoutOf (screen).name;
    }
}

// Each row is the one its own state shows (the gallery sets that state to draw it), found by its
// screen, named once, and in the order of Screen (the gallery's order).
TEST (ScreenTable, EveryScreenHasOneRowThatItsOwnStateShows)
{
    std::set<std::string> names;
    int index = 0;
    for (const auto& row : screenTable())
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (static_cast<int> (row.screen), index++);
        EXPECT_EQ (&layoutOf (row.screen), &row);
        EXPECT_EQ (screenFor (row.shownIn), row.screen);
        EXPECT_TRUE (names.insert (row.name).second) << "name used twice";
    }
}

// The screen has one button that steps forward and one that quits, so a screen shows each at most
// once; a left-hand button stands only beside a right-hand one. Every screen says something.
TEST (ScreenTable, RowsAreWellFormed)
{
    for (const auto& row : screenTable())
    {
        SCOPED_TRACE (row.name);
        if (row.left)
        {
            ASSERT_TRUE (row.right.has_value());
            EXPECT_NE (row.left->press, row.right->press);
        }
        ASSERT_FALSE (row.blocks.empty());
        for (const auto& block : row.blocks)
        {
            EXPECT_FALSE (block.lines.empty());
            for (const auto& line : block.lines)
                EXPECT_LT (indexOf (line.id), static_cast<unsigned> (textIdCount));
        }
    }
}
