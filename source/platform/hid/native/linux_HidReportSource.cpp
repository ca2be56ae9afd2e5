// Input reports on Linux straight from the hidraw node (the node hidapi's hidraw backend reads
// too): the reading thread sleeps in poll() on the node and a wake-up eventfd, with no time-out,
// so an idle device costs nothing and stopping is immediate.
#include "hid/HidReportSource.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace zeq::platform
{
namespace
{
class HidrawReportSource final : public HidReportSource
{
public:
    HidrawReportSource (int node, int wakeEvent)
        : fd (node),
          wakeFd (wakeEvent)
    {
    }

    ~HidrawReportSource() override
    {
        ::close (fd);
        ::close (wakeFd);
    }

    int read (unsigned char* buffer, std::size_t size) override
    {
        pollfd fds[2] {};
        fds[0].fd = fd;
        fds[0].events = POLLIN;
        fds[1].fd = wakeFd;
        fds[1].events = POLLIN;

        for (;;)
        {
            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            if ((fds[1].revents & POLLIN) != 0)
                return 0;
            // A device that has gone may still hold reports it sent before it left (a device that
            // restarts right after its last reply): they are read before the end is told.
            if ((fds[0].revents & POLLIN) == 0)
            {
                if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                    return -1;
                continue;
            }

            const auto n = ::read (fd, buffer, size);
            if (n < 0)
            {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return -1;
            }
            return static_cast<int> (n);
        }
    }

    void wake() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof one);
    }

private:
    int fd;
    int wakeFd;
};
} // namespace

std::unique_ptr<HidReportSource> HidReportSource::open (const std::string& path)
{
    const int node = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (node < 0)
        return nullptr;
    const int wakeEvent = ::eventfd (0, EFD_CLOEXEC);
    if (wakeEvent < 0)
    {
        ::close (node);
        return nullptr;
    }
    return std::make_unique<HidrawReportSource> (node, wakeEvent);
}

} // namespace zeq::platform
