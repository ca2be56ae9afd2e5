// Whether this process may open a HID device node, and how that is decided over time.
#pragma once

#include "hid/HidHost.h"

#include <chrono>
#include <string>

namespace zeq::platform
{

/** 0 when this process may open the node at path for reading and writing, else the system's error
    number (EACCES when access is refused). One implementation per platform. Any thread. */
int hidNodeAccessError (const std::string& path);

/** How long a node the process may not open is still expected to become accessible: on a
    desktop the system grants access shortly after the node appears (udev applies its rules, a
    login session's access list is added). After that the node counts as denied. */
constexpr std::chrono::milliseconds hidAccessGrace { 3000 };

/** Whether error, from hidNodeAccessError, says that another program holds the node exclusively
    (so it is in use, not denied). One implementation per platform. Pure. */
bool hidNodeErrorMeansInUse (int error);

/** The access of a listed node from the result of its latest check: granted when error is 0; in
    use when the error says another program holds it; otherwise pending while the node has been
    listed for less than grace, then denied. */
HidAccess hidAccessAfterCheck (int error, std::chrono::steady_clock::duration listedFor,
                               std::chrono::steady_clock::duration grace = hidAccessGrace);

} // namespace zeq::platform
