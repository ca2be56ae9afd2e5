// The path of the running executable, which starts the children of a flash of several devices.
#pragma once

#include <string>

namespace zeq::tool
{

/** The running program's executable, whatever name it was started by; empty when the system does
    not tell it. One implementation per system (native/). Any thread. */
std::string programPath();

} // namespace zeq::tool
