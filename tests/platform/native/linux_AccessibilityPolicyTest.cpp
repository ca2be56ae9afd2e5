// When the AT-SPI bridge starts: the conventions GTK programs follow (NO_AT_BRIDGE, GTK_MODULES),
// the desktop's switch, and never without a session bus.
#include "accessibility/native/linux_AccessibilityPolicy.h"

#include <gtest/gtest.h>

namespace
{
using zeq::platform::AccessibilityEnvironment;
using zeq::platform::AccessibilityStart;
using zeq::platform::accessibilityStartFor;

struct Case
{
    // Printed when the case fails, since the loop gives no other sign of which row it was on.
    const char* what;
    // Filled in the order NO_AT_BRIDGE, GTK_MODULES, then whether there is a session bus.
    // `std::nullopt` is a variable that is not set, distinct from one set to an empty string.
    AccessibilityEnvironment environment;
    AccessibilityStart start;
};

TEST (AccessibilityPolicy, TheEnvironmentDecidesWhenTheBridgeStarts)
{
    // The rows fix the precedence: a missing bus or a nonzero NO_AT_BRIDGE gives `never` even when
    // GTK_MODULES asks for the bridge, and only then does GTK_MODULES give `now`. Its entries are
    // compared as whole names between colons, so `atk-bridge-extra:xgail` contains both names yet
    // matches neither and leaves the decision at `whenEnabled`.
    const Case cases[] = {
        { "a desktop session: as its switch says",
          { std::nullopt, std::nullopt, true },
          AccessibilityStart::whenEnabled },
        { "no session bus: never (no bus is launched)",
          { std::nullopt, std::nullopt, false },
          AccessibilityStart::never },
        { "NO_AT_BRIDGE=1", { "1", std::nullopt, true }, AccessibilityStart::never },
        { "NO_AT_BRIDGE=1 wins over GTK_MODULES", { "1", "gail:atk-bridge", true }, AccessibilityStart::never },
        { "NO_AT_BRIDGE read as a number, as at-spi2-atk reads it",
          { "01", std::nullopt, true },
          AccessibilityStart::never },
        { "NO_AT_BRIDGE=0 changes nothing", { "0", std::nullopt, true }, AccessibilityStart::whenEnabled },
        { "NO_AT_BRIDGE empty changes nothing", { "", std::nullopt, true }, AccessibilityStart::whenEnabled },
        { "GTK_MODULES with atk-bridge: at once", { std::nullopt, "atk-bridge", true }, AccessibilityStart::now },
        { "GTK_MODULES with gail among others: at once",
          { std::nullopt, "canberra-gtk-module:gail", true },
          AccessibilityStart::now },
        { "GTK_MODULES without either",
          { std::nullopt, "canberra-gtk-module", true },
          AccessibilityStart::whenEnabled },
        { "GTK_MODULES naming a longer module",
          { std::nullopt, "atk-bridge-extra:xgail", true },
          AccessibilityStart::whenEnabled },
        { "GTK_MODULES but no session bus", { std::nullopt, "atk-bridge", false }, AccessibilityStart::never },
    };
    for (const auto& c : cases)
        EXPECT_EQ (accessibilityStartFor (c.environment), c.start) << c.what;
}
} // namespace
