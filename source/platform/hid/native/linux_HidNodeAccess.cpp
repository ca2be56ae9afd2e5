// Access to a hidraw node on Linux: the node's mode, owner, group and access control list (udev's
// "uaccess" adds the local session's user to it) decide, and access() weighs them all as open()
// would for this process's real user.
#include "hid/HidNodeAccess.h"

#include <cerrno>
#include <unistd.h>

namespace zeq::platform
{

int hidNodeAccessError (const std::string& path)
{
    return ::access (path.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
}

bool hidNodeErrorMeansInUse (int)
{
    // access(2) weighs permissions only; whether another program holds the node is asked of its
    // lock (HidNodeLock).
    return false;
}

} // namespace zeq::platform
