// The shared rule of a node's access over time; the check itself is per platform (native/).
#include "hid/HidNodeAccess.h"

namespace zeq::platform
{

HidAccess hidAccessAfterCheck (int error, std::chrono::steady_clock::duration listedFor,
                               std::chrono::steady_clock::duration grace)
{
    if (error == 0)
        return HidAccess::granted;
    if (hidNodeErrorMeansInUse (error))
        return HidAccess::inUse;
    return listedFor < grace ? HidAccess::pending : HidAccess::denied;
}

} // namespace zeq::platform
