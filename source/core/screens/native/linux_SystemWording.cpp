#include "screens/SystemWording.h"

namespace zeq
{

TextId accessDeniedText()
{
    return TextId::deviceAccessDenied; // the udev rule that comes with the updater
}

} // namespace zeq
