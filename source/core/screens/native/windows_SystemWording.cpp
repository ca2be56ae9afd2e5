#include "screens/SystemWording.h"

namespace zeq
{

TextId accessDeniedText()
{
    return TextId::deviceAccessDeniedWindows; // no rule to install: unplug, plug in, ask the administrator
}

} // namespace zeq
