// The files service on Windows: CreateFileW with the path widened from UTF-8, shared with writers
// and with a rename or deletion (so that replacing the file is never refused while it is read);
// a file counts as regular when the system types it as a disk file and it is not a folder.
// Positioned ReadFile reads. Opening a named pipe never waits: with no free instance it fails.
#include "files/FileHandle.h"

#include <windows.h>

namespace zeq::platform::files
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

FileStatus statusOfError (DWORD error, const std::wstring& path)
{
    switch (error)
    {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return FileStatus::missing;
        case ERROR_ACCESS_DENIED:
        {
            // Opening a folder as a file is refused so.
            const DWORD attributes = GetFileAttributesW (path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                return FileStatus::notRegularFile;
            return FileStatus::notReadable;
        }
        default: return FileStatus::notReadable;
    }
}
} // namespace

FileStatus openRegularFile (const std::string& utf8Path, std::intptr_t& handle, std::uint64_t& size)
{
    std::wstring path;
    if (! widened (utf8Path, path))
        return FileStatus::missing;

    const HANDLE file = CreateFileW (path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return statusOfError (GetLastError(), path);

    const auto refuse = [file] (FileStatus status) {
        CloseHandle (file);
        return status;
    };
    BY_HANDLE_FILE_INFORMATION information {};
    LARGE_INTEGER bytes {};
    if (GetFileType (file) != FILE_TYPE_DISK)
        return refuse (FileStatus::notRegularFile); // a pipe, a console, a device
    if (! GetFileInformationByHandle (file, &information))
        return refuse (FileStatus::notReadable);
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return refuse (FileStatus::notRegularFile);
    if (! GetFileSizeEx (file, &bytes) || bytes.QuadPart < 0)
        return refuse (FileStatus::notReadable);
    handle = reinterpret_cast<std::intptr_t> (file);
    size = static_cast<std::uint64_t> (bytes.QuadPart);
    return FileStatus::ok;
}

std::int64_t readAt (std::intptr_t handle, std::uint64_t offset, void* dst, std::size_t length)
{
    constexpr std::size_t mostPerCall = std::size_t { 1 } << 30;
    OVERLAPPED at {};
    at.Offset = static_cast<DWORD> (offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD> (offset >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD> (length < mostPerCall ? length : mostPerCall);
    if (ReadFile (reinterpret_cast<HANDLE> (handle), dst, want, &got, &at))
        return static_cast<std::int64_t> (got);
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

void closeFile (std::intptr_t handle)
{
    CloseHandle (reinterpret_cast<HANDLE> (handle));
}

} // namespace zeq::platform::files
