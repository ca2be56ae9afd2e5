/*
 * Builds the module's path from the running program's own location, then loads that file and calls
 * its entry function for the table; a failure along the way yields an empty path or null.
 */
#include "linux_AccessibilityModuleLoader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace zeq::platform
{

std::string accessibilityModuleBesideProgram()
{
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string below takes its length from the result.
    const auto length = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    if (length <= 0)
        return {};
    const std::string program (path, static_cast<std::size_t> (length));
    const auto slash = program.rfind ('/');
    return slash == std::string::npos ? std::string() : program.substr (0, slash + 1) + ZEQ_ACCESSIBILITY_MODULE_FILE;
}

const ZeqModule* loadAccessibilityModule (const std::string& path)
{
    if (path.empty() || ::access (path.c_str(), R_OK) != 0)
        return nullptr;
    // Kept loaded: GLib's types, once registered, cannot go with the code that made them.
    void* library = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr)
        return nullptr;
    const auto entry = reinterpret_cast<ZeqAccessibilityModuleEntry> (
        ::dlsym (library, ZEQ_ACCESSIBILITY_MODULE_ENTRY));
    const ZeqModule* module = entry != nullptr ? entry() : nullptr;
    // RTLD_NODELETE keeps the code mapped, so this only gives back the handle.
    if (module == nullptr)
        ::dlclose (library);
    return module;
}

} // namespace zeq::platform
