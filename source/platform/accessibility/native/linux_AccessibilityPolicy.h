// Linux: when the program serves its accessibility tree to the desktop's screen readers.
#pragma once

#include <optional>
#include <string>

namespace zeq::platform
{

/** What decides whether the AT-SPI bridge starts: the conventions GTK programs follow. */
struct AccessibilityEnvironment
{
    std::optional<std::string> noAtBridge; ///< NO_AT_BRIDGE: "1" turns the bridge off
    std::optional<std::string> gtkModules; ///< GTK_MODULES: naming atk-bridge or gail turns it on
    bool sessionBusKnown = false;          ///< a session bus address is set or its socket exists
};

/** What the environment asks of the bridge. */
enum class AccessibilityStart
{
    never,      ///< off for good: NO_AT_BRIDGE=1, or no session bus to find the registry on
    now,        ///< on at once: GTK_MODULES loads the bridge, as it does in a GTK program
    whenEnabled ///< on while the desktop's org.a11y.Status IsEnabled is true
};

/** The bridge's start for an environment. NO_AT_BRIDGE=1 wins over everything, as in at-spi2-atk;
    without a session bus nothing is tried (no bus is launched for the program). */
AccessibilityStart accessibilityStartFor (const AccessibilityEnvironment& environment);

/** Whether a GTK_MODULES value (colon-separated module names) loads the AT-SPI bridge. */
bool gtkModulesLoadBridge (const std::string& modules);

} // namespace zeq::platform
