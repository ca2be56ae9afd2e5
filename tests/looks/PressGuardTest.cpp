// The press guard of the buttons: which presses after a role change are taken as meant for the
// new role, by the time they begin and by keys held across the change.
#include "PressGuard.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
constexpr std::uint32_t interval = 400;

struct PressCase
{
    const char* what;
    std::uint32_t changedAt;
    bool keyHeldAtChange;
    bool releasedSince;
    std::uint32_t pressAt;
    bool mouseTaken;
    bool keyTaken;
};

const PressCase cases[] = {
    { "second click of a double-click", 1000, false, false, 1150, false, false },
    { "press at the very end of the interval", 1000, false, false, 1399, false, false },
    { "press one interval later", 1000, false, false, 1400, true, true },
    { "Return held across the change, repeating later", 1000, true, false, 1700, true, false },
    { "Return held across the change, then released and pressed", 1000, true, true, 1700, true, true },
    { "change just before the counter wraps, press just after", 0xFFFFFF00u, false, false, 0x00000050u, false, false },
    { "the same, one interval later", 0xFFFFFF00u, false, false, 0x00000090u, true, true },
};

TEST (PressGuardTest, PressesAimedAtTheOldRoleAreRefused)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        zeq::PressGuard guard (interval);
        guard.roleChanged (c.changedAt, c.keyHeldAtChange);
        if (c.releasedSince)
            guard.keysReleased();
        EXPECT_EQ (guard.acceptsMousePress (c.pressAt), c.mouseTaken);
        EXPECT_EQ (guard.acceptsKeyPress (c.pressAt), c.keyTaken);
    }
}

TEST (PressGuardTest, BeforeAnyRoleChangeEveryPressIsTaken)
{
    const zeq::PressGuard guard (interval);
    EXPECT_TRUE (guard.acceptsMousePress (0));
    EXPECT_TRUE (guard.acceptsKeyPress (10));
}
} // namespace
