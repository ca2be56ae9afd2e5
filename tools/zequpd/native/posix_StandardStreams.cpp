/*
 * Opens /dev/null on closed standard descriptors, so that no later file or pipe takes their
 * numbers.
 */
#include "StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zeq::tool
{

void prepareStandardStreams()
{
    for (const int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
    {
        if (::fcntl (fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Read-only for the outputs too: a write there still fails with EBADF instead of vanishing
        // unnoticed.
        const int null = ::open ("/dev/null", O_RDONLY);
        if (null >= 0 && null != fd)
        {
            ::dup2 (null, fd);
            ::close (null);
        }
    }
}

} // namespace zeq::tool
