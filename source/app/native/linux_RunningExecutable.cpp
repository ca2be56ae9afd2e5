// Linux: the kernel's record of the running program, whatever name it was started by; the dynamic
// loader's name for the image that holds this code when the kernel gives none.
#include "../FileLocations.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

juce::String runningExecutablePath()
{
    char path[PATH_MAX];
    const auto n = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    if (n > 0)
        return juce::String::fromUTF8 (path, static_cast<int> (n));

    Dl_info info {};
    dladdr (reinterpret_cast<const void*> (&runningExecutablePath), &info);
    return juce::String::fromUTF8 (info.dli_fname != nullptr ? info.dli_fname : "", -1);
}
