// The files service on POSIX systems: open(2) with O_NONBLOCK, so that a FIFO without a writer does
// not hold the open, O_NOCTTY, so that a terminal never becomes the controlling one, and O_CLOEXEC;
// fstat(2) on the opened descriptor decides; pread(2) reads.
#include "files/FileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace zeq::platform::files
{

namespace
{
FileStatus statusOfError (int error)
{
    return error == ENOENT || error == ENOTDIR ? FileStatus::missing : FileStatus::notReadable;
}
} // namespace

FileStatus openRegularFile (const std::string& utf8Path, std::intptr_t& handle, std::uint64_t& size)
{
    // A look first, so that a device is not even opened (opening some acts on them); the opened
    // descriptor is checked again below, since the path may name something else by then.
    struct stat seen
    {
    };
    if (::stat (utf8Path.c_str(), &seen) != 0)
        return statusOfError (errno);
    if (! S_ISREG (seen.st_mode))
        return FileStatus::notRegularFile;

    int fd = -1;
    do
        fd = ::open (utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return statusOfError (errno);

    struct stat opened
    {
    };
    if (::fstat (fd, &opened) != 0)
    {
        ::close (fd);
        return FileStatus::notReadable;
    }
    if (! S_ISREG (opened.st_mode))
    {
        ::close (fd);
        return FileStatus::notRegularFile;
    }
    handle = fd;
    size = static_cast<std::uint64_t> (opened.st_size);
    return FileStatus::ok;
}

std::int64_t readAt (std::intptr_t handle, std::uint64_t offset, void* dst, std::size_t length)
{
    if (offset > static_cast<std::uint64_t> (std::numeric_limits<off_t>::max()))
        return 0;
    // Linux reads at most about 2 GiB per call; asking for no more keeps ssize_t's range too.
    constexpr std::size_t mostPerCall = std::size_t { 1 } << 30;
    const std::size_t want = length < mostPerCall ? length : mostPerCall;
    for (;;)
    {
        const ssize_t got = ::pread (static_cast<int> (handle), dst, want, static_cast<off_t> (offset));
        if (got >= 0)
            return static_cast<std::int64_t> (got);
        if (errno != EINTR)
            return -1;
    }
}

void closeFile (std::intptr_t handle)
{
    ::close (static_cast<int> (handle));
}

} // namespace zeq::platform::files
