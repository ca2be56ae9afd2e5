// Writing a file whole on Windows: a new file beside the target (CreateFileW with CREATE_NEW under
// a name not yet taken), WriteFile, FlushFileBuffers so that the data is on the disk before the
// name is, and MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH over the
// target. The new file takes the folder's inherited permissions.
#include "files/FileWriting.h"

#include <windows.h>

#include <random>

namespace zeq::platform
{

namespace
{
/** The path as UTF-16; false when it is not valid UTF-8. */
bool widened (const std::string& utf8, std::wstring& wide)
{
    if (utf8.empty())
        return false;
    const int size = static_cast<int> (utf8.size());
    const int units = MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (units <= 0)
        return false;
    wide.assign (static_cast<std::size_t> (units), L'\0');
    return MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), units) == units;
}

/** The system's message for error, without its line end. */
std::string messageOf (DWORD error)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA (
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        MAKELANGID (LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<char*> (&text), 0, nullptr);
    std::string message = length > 0 && text != nullptr ? std::string (text, length)
                                                        : "Windows error " + std::to_string (error);
    LocalFree (text);
    while (! message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

bool writeAll (HANDLE file, const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t mostPerCall = std::size_t { 1 } << 30;
    while (size > 0)
    {
        DWORD written = 0;
        const DWORD want = static_cast<DWORD> (size < mostPerCall ? size : mostPerCall);
        if (! WriteFile (file, data, want, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}
} // namespace

FileWriteResult writeWholeFile (const std::string& utf8Path, const std::uint8_t* data, std::size_t size)
{
    std::wstring target;
    if (! widened (utf8Path, target))
        return { false, "not a valid file name" };

    // A name of its own beside the target: CREATE_NEW refuses one that is taken.
    std::random_device seed;
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt)
    {
        temporary = target + L"." + std::to_wstring (seed()) + L".tmp";
        file = CreateFileW (temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return { false, messageOf (GetLastError()) };
    }
    if (file == INVALID_HANDLE_VALUE)
        return { false, messageOf (ERROR_FILE_EXISTS) };

    DWORD error = ERROR_SUCCESS;
    const auto step = [&error] (bool ok) {
        if (! ok && error == ERROR_SUCCESS)
            error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
        return ok;
    };
    bool ok = step (writeAll (file, data, size)) && step (FlushFileBuffers (file) != 0);
    ok = step (CloseHandle (file) != 0) && ok;
    ok = ok
         && step (MoveFileExW (temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                  != 0);
    if (ok)
        return { true, {} };
    DeleteFileW (temporary.c_str());
    return { false, messageOf (error) };
}

} // namespace zeq::platform
