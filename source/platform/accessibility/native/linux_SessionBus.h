// Linux: a small client of the D-Bus session bus, run by the toolkit's message loop.
#pragma once

#include "../DBusWire.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zeq::platform
{

/** A connection to a D-Bus bus over its UNIX socket, for a few method calls and the signals of
    its match rules: the EXTERNAL authentication, Hello, and then messages written and read by the
    D-Bus wire format (DBusWire.h). It loads no library: the desktop's accessibility switch is
    watched at the cost of one socket.

    The socket is watched by the toolkit's loop (juce::LinuxEventLoop), so replies and signals are
    handled on the message thread; nothing waits. Calls made while the connection is still being
    accepted go out once it is. When the bus refuses the client or closes the connection, the
    connection stays closed and hears nothing more.

    Create, use and destroy on the message thread; no handler runs after destruction. */
class SessionBus
{
public:
    using Handler = std::function<void (const dbus::Message&)>;

    /** Connects to the first address of the list (a D-Bus server address, "unix:path=..."; only
        UNIX sockets are tried) that takes the connection; onSignal hears every signal that
        reaches this client. With none, the connection is closed from the start. */
    SessionBus (const std::string& addresses, Handler onSignal);

    /** Closes the connection; no handler runs after it. */
    ~SessionBus();

    /** Whether the connection is open (or still being accepted). */
    bool isOpen() const;

    /** Sends a call and returns its serial; its reply (a method return or an error) goes to
        onReply, unless the call wants none. Nothing is sent on a closed connection (0 is
        returned). */
    std::uint32_t call (const dbus::MethodCall& call, Handler onReply = {});

    /** Asks the bus for the signals a match rule names, without waiting for its answer. */
    void addMatch (const std::string& rule);

private:
    struct Socket;
    std::unique_ptr<Socket> socket;

    SessionBus (const SessionBus&) = delete;
    SessionBus& operator= (const SessionBus&) = delete;
};

} // namespace zeq::platform
