// Linux: an advisory exclusive lock (flock(2)) on a descriptor of the hidraw node. Every program of
// the updater takes it before it sends to the node; the kernel drops it when the descriptor closes,
// also when the program is killed.
#include "hid/HidNodeLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zeq::platform
{
namespace
{
class FlockHidNodeLock final : public HidNodeLock
{
public:
    explicit FlockHidNodeLock (int descriptor)
        : fd (descriptor)
    {
    }
    ~FlockHidNodeLock() override { ::close (fd); }

private:
    const int fd;
};
} // namespace

std::unique_ptr<HidNodeLock> HidNodeLock::take (const std::string& path, Outcome& outcome, int& error)
{
    error = 0;
    const int fd = ::open (path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        error = errno;
        outcome = Outcome::notOpened;
        return nullptr;
    }

    int result = 0;
    do
        result = ::flock (fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);

    if (result != 0)
    {
        error = errno;
        ::close (fd);
        outcome = error == EWOULDBLOCK ? Outcome::inUse : Outcome::notOpened;
        return nullptr;
    }

    outcome = Outcome::taken;
    return std::make_unique<FlockHidNodeLock> (fd);
}

} // namespace zeq::platform
