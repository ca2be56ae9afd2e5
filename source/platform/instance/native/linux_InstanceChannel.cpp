// Linux: an abstract-namespace UNIX socket named after the application and the user id. Abstract
// sockets vanish with their process, so a crash leaves nothing stale behind. Every connection's
// peer credentials are checked in both directions, so another user can neither knock nor answer.
#include "../InstanceChannel.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace zeq::platform
{

namespace
{
constexpr char knock = 'F'; // "come to the front"

// Builds the same address for both sides, so listener and second start meet. An abstract name is
// delimited by the returned length, not by a NUL. For "app" and uid 1000 the name is "app-1000", 8
// bytes, and the length is 2 (family) + 1 (leading NUL) + 8 = 11.
socklen_t makeAddress (const std::string& appName, sockaddr_un& addr)
{
    std::memset (&addr, 0, sizeof (addr));
    addr.sun_family = AF_UNIX;
    const std::string name = appName + "-" + std::to_string (::getuid());
    const std::size_t n = std::min (name.size(), sizeof (addr.sun_path) - 1);
    std::memcpy (addr.sun_path + 1, name.data(), n); // sun_path[0] = 0: abstract namespace
    return static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + n);
}

// The kernel supplies these credentials, not the peer's message. A failed query counts as another
// user.
bool peerIsSameUser (int fd)
{
    ucred cred {};
    socklen_t len = sizeof (cred);
    if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

// Resetting to -1 makes a repeated close do nothing, which the destructor relies on after a failed
// listen.
void closeFd (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}
} // namespace

/** The listening socket, the pipe that wakes the listening thread to stop, and that thread. */
struct InstanceChannel::Pimpl
{
    explicit Pimpl (std::string applicationName)
        : name (std::move (applicationName))
    {
    }

    ~Pimpl()
    {
        // The thread polls these descriptors, so it must be joined before they are closed.
        if (thread.joinable())
        {
            const char stop = 0;
            [[maybe_unused]] auto written = ::write (wakeFds[1], &stop, 1);
            thread.join();
        }
        closeFd (listenFd);
        closeFd (wakeFds[0]);
        closeFd (wakeFds[1]);
    }

    bool listen (std::function<void()> onAnotherStart)
    {
        // A finished thread stays joinable until joined, so a second call is refused even after
        // serve has returned.
        if (thread.joinable())
            return false;

        listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd < 0)
            return false;

        sockaddr_un addr;
        const auto len = makeAddress (name, addr);
        // Bind fails while another process holds the name. The pipe comes last, so a failure at
        // any of the three steps leaves only the socket to close.
        if (::bind (listenFd, reinterpret_cast<sockaddr*> (&addr), len) != 0 || ::listen (listenFd, 4) != 0
            || ::pipe2 (wakeFds, O_CLOEXEC) != 0)
        {
            closeFd (listenFd);
            return false;
        }

        // Stored before the thread starts, so serve can read it without a lock.
        callback = std::move (onAnotherStart);
        thread = std::thread ([this] { serve(); });
        return true;
    }

    void serve()
    {
        for (;;)
        {
            pollfd fds[2] { { listenFd, POLLIN, 0 }, { wakeFds[0], POLLIN, 0 } };
            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Tested before the socket, so a stop request wins over a waiting knock.
            if (fds[1].revents != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0)
                continue;

            int client = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;

            char message = 0;
            pollfd clientFd { client, POLLIN, 0 };
            // The one-second limit bounds how long a silent client holds up this loop, and with it
            // the join in the destructor. A client that hangs up also ends the poll, but its read
            // returns 0.
            const bool knocked = peerIsSameUser (client) && ::poll (&clientFd, 1, 1000) > 0
                                 && ::read (client, &message, 1) == 1 && message == knock;
            if (knocked)
            {
                // Answered before the callback runs, so its duration does not eat into the second
                // start's one-second wait.
                [[maybe_unused]] auto acknowledged = ::write (client, &knock, 1);
                if (callback)
                    callback();
            }
            closeFd (client);
        }
    }

    std::string name;
    std::function<void()> callback;
    int listenFd = -1;
    int wakeFds[2] { -1, -1 };
    std::thread thread;
};

InstanceChannel::InstanceChannel (std::string applicationName)
    : pimpl (std::make_unique<Pimpl> (std::move (applicationName)))
{
}

// Defined here because unique_ptr needs the complete Pimpl to delete it.
InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen (std::function<void()> onAnotherStart)
{
    return pimpl->listen (std::move (onAnotherStart));
}

bool InstanceChannel::notifyRunningInstance (const std::string& applicationName)
{
    int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;

    sockaddr_un addr;
    const auto len = makeAddress (applicationName, addr);
    bool heard = false;

    // Connect can succeed while the connection is merely queued, so only the echoed byte below
    // proves that the instance heard.
    if (::connect (fd, reinterpret_cast<sockaddr*> (&addr), len) == 0 && peerIsSameUser (fd)
        && ::write (fd, &knock, 1) == 1)
    {
        char reply = 0;
        pollfd replyFd { fd, POLLIN, 0 };
        heard = ::poll (&replyFd, 1, 1000) > 0 && ::read (fd, &reply, 1) == 1 && reply == knock;
    }

    closeFd (fd);
    return heard;
}

} // namespace zeq::platform
