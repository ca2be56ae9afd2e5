// Writing a file whole on POSIX systems: mkstemp(3) beside the target, write(2), fsync(2) so that
// the data is on the disk before the name is, fchmod(2) to 0644 (mkstemp makes 0600), rename(2).
#include "files/FileWriting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zeq::platform
{

namespace
{
bool writeAll (int fd, const std::uint8_t* data, std::size_t size)
{
    std::size_t written = 0;
    while (written < size)
    {
        const auto n = ::write (fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t> (n);
    }
    return true;
}
} // namespace

FileWriteResult writeWholeFile (const std::string& utf8Path, const std::uint8_t* data, std::size_t size)
{
    std::string temporary = utf8Path + ".XXXXXX";
    std::vector<char> name (temporary.begin(), temporary.end());
    name.push_back ('\0');
    const int fd = ::mkstemp (name.data());
    if (fd < 0)
        return { false, std::strerror (errno) };
    temporary.assign (name.data());

    int error = 0;
    const auto step = [&error] (bool ok) {
        if (! ok && error == 0)
            error = errno != 0 ? errno : EIO;
        return ok;
    };
    errno = 0;
    bool ok = step (writeAll (fd, data, size)) && step (::fsync (fd) == 0) && step (::fchmod (fd, 0644) == 0);
    ok = step (::close (fd) == 0) && ok;
    ok = ok && step (std::rename (temporary.c_str(), utf8Path.c_str()) == 0);
    if (ok)
        return { true, {} };
    std::remove (temporary.c_str());
    return { false, std::strerror (error) };
}

} // namespace zeq::platform
