// Linux: the kernel's record of the running program, whatever name it was started by.
#include "../FileLocations.h"

#include <climits>
#include <unistd.h>

juce::String runningExecutablePath()
{
    char path[PATH_MAX];
    const auto n = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    return n > 0 ? juce::String::fromUTF8 (path, static_cast<int> (n)) : juce::String();
}
