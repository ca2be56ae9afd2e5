// Windows: the module file of the running executable.
#include "ProgramPath.h"

#include <windows.h>

#include <vector>

namespace zeq::tool
{

std::string programPath()
{
    // GetModuleFileNameW truncates to the buffer and says so only by filling it: grow until the
    // path fits (long paths reach 32,767 characters).
    std::vector<wchar_t> path (MAX_PATH);
    for (;;)
    {
        const DWORD length = GetModuleFileNameW (nullptr, path.data(), static_cast<DWORD> (path.size()));
        if (length == 0)
            return {};
        if (length < path.size())
        {
            const int bytes = WideCharToMultiByte (CP_UTF8, 0, path.data(), static_cast<int> (length), nullptr, 0,
                                                   nullptr, nullptr);
            std::string utf8 (static_cast<std::size_t> (bytes), '\0');
            WideCharToMultiByte (CP_UTF8, 0, path.data(), static_cast<int> (length), utf8.data(), bytes, nullptr,
                                 nullptr);
            return utf8;
        }
        if (path.size() >= 32768)
            return {};
        path.resize (path.size() * 2);
    }
}

} // namespace zeq::tool
