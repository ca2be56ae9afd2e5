// The D-Bus wire format (D-Bus's message protocol), as far as a client that
// calls a few methods with string arguments and reads their replies and signals needs it: method
// calls written, any message's header read, and the bodies of the properties and name-owner
// messages read. No toolkit, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zeq::platform::dbus
{

using Bytes = std::vector<std::uint8_t>;

/** Message types, as the header's second byte gives them. */
enum class MessageType : std::uint8_t
{
    invalid = 0,
    methodCall = 1,
    methodReturn = 2,
    error = 3,
    signal = 4
};

/** Header flags of a method call. */
enum CallFlags : std::uint8_t
{
    noReplyExpected = 0x1, ///< the bus sends no reply
    noAutoStart = 0x2      ///< the destination is not started by D-Bus activation
};

/** One method call, every argument a string. */
struct MethodCall
{
    std::string destination, path, interface, member;
    std::vector<std::string> arguments;
    std::uint8_t flags = 0;
};

/** The call as a little-endian message with this serial (not 0). */
Bytes marshal (const MethodCall& call, std::uint32_t serial);

/** The largest message read: the client reads replies and signals of a few hundred bytes; a larger
    one ends the connection. */
constexpr std::size_t maxMessageSize = 1 << 20;

/** The length of the message that starts at data: 0 while fewer than its first 16 bytes are
    there; nullopt when those bytes are no message (or one over maxMessageSize). */
std::optional<std::size_t> messageLength (const std::uint8_t* data, std::size_t size);

/** A message read: its header fields and its body (in the message's own byte order). */
struct Message
{
    MessageType type = MessageType::invalid;
    std::uint8_t flags = 0;
    std::uint32_t serial = 0;
    std::uint32_t replySerial = 0; ///< 0 when the header has none
    std::string path, interface, member, errorName, sender, signature;
    bool bigEndian = false;
    Bytes body;
};

/** Reads one whole message (data holds exactly messageLength bytes); nullopt when it breaks the
    format. Header fields the client does not use are skipped whatever their type. */
std::optional<Message> readMessage (const std::uint8_t* data, std::size_t size);

//==============================================================================
// Bodies.

/** The booleans among the properties of an a{sv} (org.freedesktop.DBus.Properties.GetAll's reply,
    PropertiesChanged's second argument): each property whose value is a boolean, by name;
    properties of other types are skipped. */
using BooleanProperties = std::map<std::string, bool>;

/** The body of a GetAll reply (signature a{sv}); nullopt when it is malformed. */
std::optional<BooleanProperties> readGetAllReply (const Message& message);

/** PropertiesChanged (signature sa{sv}as): the interface and the booleans that changed. */
struct PropertiesChanged
{
    std::string interface;
    BooleanProperties changed;
};
std::optional<PropertiesChanged> readPropertiesChanged (const Message& message);

/** NameOwnerChanged (signature sss): a name, its old owner and its new one ("" for none). */
struct NameOwnerChanged
{
    std::string name, oldOwner, newOwner;
};
std::optional<NameOwnerChanged> readNameOwnerChanged (const Message& message);

//==============================================================================
// Addresses and authentication.

/** A socket the bus listens on: a path, or a name in the abstract namespace (Linux). */
struct UnixSocketAddress
{
    std::string path;
    bool abstract = false;
};

/** The unix: addresses of a server address list ("unix:path=/run/user/1000/bus;..."), in order,
    with their values unescaped; addresses of other transports (tcp:, launchd:, autolaunch:) and
    malformed ones are left out. */
std::vector<UnixSocketAddress> unixSocketAddresses (const std::string& addresses);

/** What the client sends first: the credentials byte (NUL) and the EXTERNAL mechanism's AUTH line
    for this user id, which a bus checks against the socket's peer credentials. */
std::string externalAuthentication (unsigned userId);

} // namespace zeq::platform::dbus
