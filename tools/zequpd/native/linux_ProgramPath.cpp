// Linux: the kernel's record of the running program.
#include "ProgramPath.h"

#include <climits>
#include <unistd.h>

namespace zeq::tool
{

std::string programPath()
{
    char path[PATH_MAX];
    const auto n = ::readlink ("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string (path, static_cast<std::size_t> (n)) : std::string();
}

} // namespace zeq::tool
