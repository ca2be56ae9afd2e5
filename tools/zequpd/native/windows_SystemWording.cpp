#include "SystemWording.h"

namespace zeq::tool
{

const char* stopEventNames()
{
    return "Ctrl+C, Ctrl+Break or the console window closing";
}

std::string accessFix()
{
    // Windows has no rule to install: the same advice as the window's screen gives.
    return "  Unplug the ZEQ-470 and plug it in again; if zequpd still may not open it, ask the\n"
           "  administrator of this computer.\n";
}

const char* accessNote()
{
    return "A device Windows does not let this user open: unplug it and plug it in again; if that does not help, ask "
           "the administrator of this computer.";
}

} // namespace zeq::tool
