// Windows: the loader's full path of the module that holds this code (the program itself, as the
// code is linked into it), however long the path is.
#include "../FileLocations.h"

#include <windows.h>

#include <vector>

juce::String runningExecutablePath()
{
    HMODULE module = nullptr;
    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR> (&runningExecutablePath), &module))
        return {};

    for (DWORD size = MAX_PATH; size <= 32768 * 2; size *= 2)
    {
        std::vector<wchar_t> path (size);
        const DWORD length = GetModuleFileNameW (module, path.data(), size);
        if (length == 0)
            return {};
        if (length < size)
            return juce::String (path.data(), static_cast<size_t> (length));
    }
    return {};
}
