#include "linux_SessionBus.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace zeq::platform
{
namespace
{
/** A connected stream socket to one UNIX socket address, not blocking; -1 when it cannot be had. */
int connectTo (const dbus::UnixSocketAddress& address)
{
    // A path ends with a NUL; an abstract name starts with one and is exactly as long as given.
    sockaddr_un name {};
    name.sun_family = AF_UNIX;
    const std::size_t offset = address.abstract ? 1 : 0;
    if (address.path.size() + 1 > sizeof (name.sun_path))
        return -1;
    std::memcpy (name.sun_path + offset, address.path.data(), address.path.size());
    const auto length = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + address.path.size() + 1);

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect (fd, reinterpret_cast<const sockaddr*> (&name), length) != 0 && errno != EINPROGRESS)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}
} // namespace

struct SessionBus::Socket
{
    enum class State
    {
        authenticating, ///< the AUTH line is out; the server's answer is awaited
        running,        ///< BEGIN sent: messages flow
        closed
    };

    int fd = -1;
    State state = State::closed;
    Handler onSignal;
    std::map<std::uint32_t, Handler> replies; ///< serial → who hears its reply
    std::vector<dbus::Bytes> waiting;         ///< calls made while authenticating
    std::string outbox;                       ///< bytes not yet taken by the socket
    std::string inbox;                        ///< bytes read, not yet a whole message or line
    std::uint32_t lastSerial = 0;
    short watchedEvents = 0;
    /** What the loop's callback reaches this object through: a callback of the loop's current
        round may still run after the connection went, and then finds nothing. */
    std::shared_ptr<Socket*> self = std::make_shared<Socket*> (this);

    ~Socket()
    {
        *self = nullptr;
        close();
    }

    void close()
    {
        if (fd >= 0)
        {
            if (watchedEvents != 0)
                juce::LinuxEventLoop::unregisterFdCallback (fd);
            ::close (fd);
        }
        fd = -1;
        watchedEvents = 0;
        state = State::closed;
        replies.clear();
        waiting.clear();
        outbox.clear();
    }

    /** Watches for input, and for room to write while something waits to go out. */
    void watch()
    {
        if (fd < 0)
            return;
        const short wanted = static_cast<short> (POLLIN | (outbox.empty() ? 0 : POLLOUT));
        if (wanted == watchedEvents)
            return;
        if (watchedEvents != 0)
            juce::LinuxEventLoop::unregisterFdCallback (fd);
        juce::LinuxEventLoop::registerFdCallback (
            fd,
            [socket = self] (int) {
                if (*socket != nullptr)
                    (*socket)->ready();
            },
            wanted);
        watchedEvents = wanted;
    }

    void send (const std::string& bytes)
    {
        outbox += bytes;
        flush();
    }

    void send (const dbus::Bytes& bytes) { send (std::string (bytes.begin(), bytes.end())); }

    void flush()
    {
        while (fd >= 0 && ! outbox.empty())
        {
            const auto sent = ::send (fd, outbox.data(), outbox.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0)
                outbox.erase (0, static_cast<std::size_t> (sent));
            else if (sent < 0 && errno == EINTR)
                continue;
            else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            else
                return close();
        }
        watch();
    }

    void ready()
    {
        auto alive = self;
        flush();
        char buffer[4096];
        while (fd >= 0)
        {
            const auto got = ::recv (fd, buffer, sizeof (buffer), MSG_DONTWAIT);
            if (got > 0)
                inbox.append (buffer, static_cast<std::size_t> (got));
            else if (got < 0 && errno == EINTR)
                continue;
            else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            else
                return close(); // the bus went
        }
        if (state == State::authenticating)
            takeAuthenticationAnswer();
        while (*alive != nullptr && state == State::running && takeMessage())
        {
        }
    }

    /** The server's line after AUTH: OK lets the client begin; anything else ends the connection
        (the client offers no other mechanism). */
    void takeAuthenticationAnswer()
    {
        const auto end = inbox.find ("\r\n");
        if (end == std::string::npos)
        {
            if (inbox.size() > 512)
                close();
            return;
        }
        const bool accepted = inbox.compare (0, 3, "OK ") == 0;
        inbox.erase (0, end + 2);
        if (! accepted)
            return close();

        state = State::running;
        std::string begin = "BEGIN\r\n";
        for (const auto& message : waiting)
            begin.append (message.begin(), message.end());
        waiting.clear();
        send (begin);
    }

    /** Takes one whole message from the inbox, if one is there. */
    bool takeMessage()
    {
        const auto* data = reinterpret_cast<const std::uint8_t*> (inbox.data());
        const auto length = dbus::messageLength (data, inbox.size());
        if (! length)
        {
            close(); // not the D-Bus protocol, or a message too large for this client
            return false;
        }
        if (*length == 0 || *length > inbox.size())
            return false;
        const auto message = dbus::readMessage (data, *length);
        inbox.erase (0, *length);
        if (! message)
            return true; // a malformed message is dropped
        deliver (*message);
        return true;
    }

    void deliver (const dbus::Message& message)
    {
        if (message.type == dbus::MessageType::signal)
        {
            if (onSignal)
                onSignal (message);
            return;
        }
        if (message.type != dbus::MessageType::methodReturn && message.type != dbus::MessageType::error)
            return; // calls to this client are not served
        const auto found = replies.find (message.replySerial);
        if (found == replies.end())
            return;
        const auto handler = std::move (found->second);
        replies.erase (found);
        handler (message);
    }

    std::uint32_t queue (dbus::MethodCall call, Handler onReply)
    {
        if (state == State::closed)
            return 0;
        if (! onReply)
            call.flags |= dbus::noReplyExpected;
        const auto serial = ++lastSerial;
        const auto bytes = dbus::marshal (call, serial);
        if (onReply)
            replies.emplace (serial, std::move (onReply));
        if (state == State::authenticating)
            waiting.push_back (bytes);
        else
            send (bytes);
        return serial;
    }
};

SessionBus::SessionBus (const std::string& addresses, Handler onSignal)
    : socket (std::make_unique<Socket>())
{
    socket->onSignal = std::move (onSignal);
    for (const auto& address : dbus::unixSocketAddresses (addresses))
        if ((socket->fd = connectTo (address)) >= 0)
            break;
    if (socket->fd < 0)
        return;

    socket->state = Socket::State::authenticating;
    socket->send (dbus::externalAuthentication (static_cast<unsigned> (::getuid())));
    // The bus takes no other message before Hello.
    socket->queue ({ "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello", {}, 0 },
                   [] (const dbus::Message&) {});
}

SessionBus::~SessionBus() = default;

bool SessionBus::isOpen() const
{
    return socket->state != Socket::State::closed;
}

std::uint32_t SessionBus::call (const dbus::MethodCall& call, Handler onReply)
{
    return socket->queue (call, std::move (onReply));
}

void SessionBus::addMatch (const std::string& rule)
{
    socket->queue ({ "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch", { rule }, 0 },
                   {});
}

} // namespace zeq::platform
