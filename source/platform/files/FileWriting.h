// Writing a file whole or not at all: what zequpd build writes its update file with. One
// implementation per platform in native/ (posix_FileWriting.cpp, windows_FileWriting.cpp), chosen
// in source/platform/CMakeLists.txt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zeq::platform
{

/** How writing a file went. */
struct FileWriteResult
{
    bool ok = false;
    std::string error; ///< when not ok: the system's words for the first failure ("No such file or directory")
};

/** Makes the file at utf8Path (UTF-8 on every system) hold exactly size bytes from data, or leaves
    whatever was there as it was. The bytes go into a new file beside it first (in the same folder,
    so that the rename stays on one file system), which is flushed to the disk, readable by
    everyone and writable by its owner (mode 0644 on POSIX systems, whatever the umask; on Windows
    the folder's inherited permissions), and then renamed over utf8Path in one step. On a failure
    the new file is removed again: no partial or temporary file is left. Any thread; two writers of
    one path at once leave one of the two files whole. */
FileWriteResult writeWholeFile (const std::string& utf8Path, const std::uint8_t* data, std::size_t size);

} // namespace zeq::platform
