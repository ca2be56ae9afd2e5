/*
 * Decides from the environment's values alone when the bridge starts, taking the first rule that
 * matches.
 */
#include "linux_AccessibilityPolicy.h"

#include <cstdlib>
#include <sstream>

namespace zeq::platform
{

bool gtkModulesLoadBridge (const std::string& modules)
{
    std::istringstream names (modules);
    std::string name;
    // Whole names are compared: "canberra:gail" matches at its second name, "gail2" does not.
    while (std::getline (names, name, ':'))
        if (name == "atk-bridge" || name == "gail")
            return true;
    return false;
}

AccessibilityStart accessibilityStartFor (const AccessibilityEnvironment& environment)
{
    // at-spi2-atk reads NO_AT_BRIDGE as a number, so "01" is 1 as well.
    if (environment.noAtBridge && std::atoi (environment.noAtBridge->c_str()) == 1)
        return AccessibilityStart::never;
    // Tested before GTK_MODULES, so naming the bridge there cannot start it without a bus.
    if (! environment.sessionBusKnown)
        return AccessibilityStart::never;
    if (environment.gtkModules && gtkModulesLoadBridge (*environment.gtkModules))
        return AccessibilityStart::now;
    return AccessibilityStart::whenEnabled;
}

} // namespace zeq::platform
