// The D-Bus wire format of the session bus client, against libdbus's own: calls it writes are
// read by libdbus as meant, messages libdbus writes (and big-endian ones written by hand) are read
// as meant, and broken ones are refused; the server addresses and the EXTERNAL line.
#include "accessibility/DBusWire.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
using namespace zeq::platform::dbus;

// Drops the one reference that the dbus_message_new functions and dbus_message_demarshal give
// their caller. unique_ptr does not call it for null, so a failed creation needs no extra check
// here.
struct MessageDeleter
{
    void operator() (DBusMessage* message) const { dbus_message_unref (message); }
};
using MessagePointer = std::unique_ptr<DBusMessage, MessageDeleter>;

/** libdbus's bytes of a message, with a serial. */
Bytes wireOf (DBusMessage* message, dbus_uint32_t serial = 7)
{
    // The serial has to be set before the message is written out: a new message has serial 0,
    // which is not valid on the wire.
    dbus_message_set_serial (message, serial);
    char* data = nullptr;
    int length = 0;
    EXPECT_TRUE (dbus_message_marshal (message, &data, &length));
    // The buffer belongs to libdbus, so the bytes are copied out before it is given back with
    // dbus_free.
    Bytes bytes (data, data + length);
    dbus_free (data);
    return bytes;
}

// Empty when the reader refuses the bytes, so tests can assert on the result itself.
std::optional<Message> read (const Bytes& bytes)
{
    return readMessage (bytes.data(), bytes.size());
}

/** Appends {name: variant} to an a{sv} being written. */
template <typename Value>
void appendEntry (DBusMessageIter* dictionary, const char* name, int type, const char* signature, Value value)
{
    // The variant needs its signature when it is opened, while a dictionary entry takes none.
    // Values are passed by address, so Value must have exactly the type libdbus expects for the
    // code: dbus_bool_t for a boolean, not bool, and a const char* for a string. Containers are
    // closed in the reverse order.
    DBusMessageIter entry, variant;
    dbus_message_iter_open_container (dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic (&entry, DBUS_TYPE_STRING, &name);
    dbus_message_iter_open_container (&entry, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic (&variant, type, &value);
    dbus_message_iter_close_container (&entry, &variant);
    dbus_message_iter_close_container (dictionary, &entry);
}

/** org.a11y.Status's properties as the launcher sends them, with properties of other types
    (a string, a struct in a variant, an array of dictionaries) around the booleans. */
void appendStatusProperties (DBusMessageIter* iter, dbus_bool_t isEnabled, dbus_bool_t screenReader)
{
    DBusMessageIter dictionary;
    dbus_message_iter_open_container (iter, DBUS_TYPE_ARRAY, "{sv}", &dictionary);
    appendEntry (&dictionary, "Version", DBUS_TYPE_STRING, "s", "2.46");
    appendEntry (&dictionary, "IsEnabled", DBUS_TYPE_BOOLEAN, "b", isEnabled);
    {
        // The value is the struct (9, { "k": -5 }, 1.5). It mixes alignments of 1, 4 and 8 bytes,
        // so a reader that skips it has to follow the padding of each nested type. One wrong step
        // and ScreenReaderEnabled, which comes after it, would be missed or misread.
        DBusMessageIter entry, variant, structure, list, inner;
        const char* name = "Odd";
        dbus_message_iter_open_container (&dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic (&entry, DBUS_TYPE_STRING, &name);
        dbus_message_iter_open_container (&entry, DBUS_TYPE_VARIANT, "(ya{sx}d)", &variant);
        dbus_message_iter_open_container (&variant, DBUS_TYPE_STRUCT, nullptr, &structure);
        const unsigned char byte = 9;
        dbus_message_iter_append_basic (&structure, DBUS_TYPE_BYTE, &byte);
        dbus_message_iter_open_container (&structure, DBUS_TYPE_ARRAY, "{sx}", &list);
        dbus_message_iter_open_container (&list, DBUS_TYPE_DICT_ENTRY, nullptr, &inner);
        const char* key = "k";
        const dbus_int64_t number = -5;
        dbus_message_iter_append_basic (&inner, DBUS_TYPE_STRING, &key);
        dbus_message_iter_append_basic (&inner, DBUS_TYPE_INT64, &number);
        // Each close names the parent iterator first and then the child, working outwards from the
        // innermost entry; libdbus does not allow a parent to be used while a child is still open.
        dbus_message_iter_close_container (&list, &inner);
        dbus_message_iter_close_container (&structure, &list);
        const double real = 1.5;
        dbus_message_iter_append_basic (&structure, DBUS_TYPE_DOUBLE, &real);
        dbus_message_iter_close_container (&variant, &structure);
        dbus_message_iter_close_container (&entry, &variant);
        dbus_message_iter_close_container (&dictionary, &entry);
    }
    appendEntry (&dictionary, "ScreenReaderEnabled", DBUS_TYPE_BOOLEAN, "b", screenReader);
    dbus_message_iter_close_container (iter, &dictionary);
}

// The reply as the bus would deliver it, with a sender and the serial of the call it answers. Its
// whole body is one a{sv}, the signature readGetAllReply is expected to accept.
Bytes getAllReply (dbus_bool_t isEnabled, dbus_bool_t screenReader, dbus_uint32_t replyTo = 3)
{
    MessagePointer reply (dbus_message_new (DBUS_MESSAGE_TYPE_METHOD_RETURN));
    dbus_message_set_reply_serial (reply.get(), replyTo);
    dbus_message_set_sender (reply.get(), ":1.5");
    DBusMessageIter iter;
    dbus_message_iter_init_append (reply.get(), &iter);
    appendStatusProperties (&iter, isEnabled, screenReader);
    return wireOf (reply.get());
}

TEST (DBusWire, ACallItWritesIsTheCallLibdbusReads)
{
    const MethodCall call { "org.a11y.Bus", "/org/a11y/bus",       "org.freedesktop.DBus.Properties",
                            "GetAll",       { "org.a11y.Status" }, noAutoStart };
    const auto bytes = marshal (call, 42);
    // The length worked out from the header has to match the number of bytes written, or a
    // receiver would cut the stream in the wrong place.
    ASSERT_EQ (messageLength (bytes.data(), bytes.size()), bytes.size());

    DBusError error;
    dbus_error_init (&error);
    MessagePointer message (
        dbus_message_demarshal (reinterpret_cast<const char*> (bytes.data()), static_cast<int> (bytes.size()), &error));
    ASSERT_NE (message, nullptr) << error.message;
    EXPECT_EQ (dbus_message_get_type (message.get()), DBUS_MESSAGE_TYPE_METHOD_CALL);
    EXPECT_EQ (dbus_message_get_serial (message.get()), 42u);
    EXPECT_STREQ (dbus_message_get_destination (message.get()), "org.a11y.Bus");
    EXPECT_STREQ (dbus_message_get_path (message.get()), "/org/a11y/bus");
    EXPECT_STREQ (dbus_message_get_interface (message.get()), "org.freedesktop.DBus.Properties");
    EXPECT_STREQ (dbus_message_get_member (message.get()), "GetAll");
    EXPECT_STREQ (dbus_message_get_signature (message.get()), "s");
    // Only the auto-start flag was asked for, so the no-reply flag checked next must stay clear;
    // mixing up the two bits would fail here.
    EXPECT_FALSE (dbus_message_get_auto_start (message.get()));
    EXPECT_FALSE (dbus_message_get_no_reply (message.get()));
    // libdbus returns a pointer into the message, not a copy. It must not be freed, and it is no
    // longer valid once message is reset below.
    const char* argument = nullptr;
    ASSERT_TRUE (dbus_message_get_args (message.get(), &error, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID));
    EXPECT_STREQ (argument, "org.a11y.Status");

    // Without arguments and interface (Hello has both, but the header allows neither), and two
    // strings whose padding differs.
    const auto rule = marshal (
        { "org.freedesktop.DBus", "/org/freedesktop/DBus", "", "AddMatch", { "a", "type='signal'" }, noReplyExpected },
        1);
    message.reset (
        dbus_message_demarshal (reinterpret_cast<const char*> (rule.data()), static_cast<int> (rule.size()), &error));
    ASSERT_NE (message, nullptr) << error.message;
    // An empty interface leaves the header field out altogether, which libdbus reports as null and
    // not as an empty string.
    EXPECT_EQ (dbus_message_get_interface (message.get()), nullptr);
    EXPECT_TRUE (dbus_message_get_no_reply (message.get()));
    const char *first = nullptr, *second = nullptr;
    ASSERT_TRUE (dbus_message_get_args (message.get(), &error, DBUS_TYPE_STRING, &first, DBUS_TYPE_STRING, &second,
                                        DBUS_TYPE_INVALID));
    // The first string takes 4 + 1 + 1 = 6 bytes, so two bytes of padding must come before the
    // length of the second. Without them libdbus would refuse the message or read a wrong length.
    EXPECT_STREQ (first, "a");
    EXPECT_STREQ (second, "type='signal'");
}

TEST (DBusWire, RepliesAndSignalsLibdbusWritesAreReadAsMeant)
{
    // GetAll's reply: the booleans, the other properties skipped.
    const auto reply = read (getAllReply (TRUE, FALSE, 3));
    ASSERT_TRUE (reply);
    EXPECT_EQ (reply->type, MessageType::methodReturn);
    EXPECT_EQ (reply->replySerial, 3u);
    EXPECT_EQ (reply->sender, ":1.5");
    // Comparing the whole collection also shows that Version and Odd, which are not booleans, have
    // been left out.
    EXPECT_EQ (readGetAllReply (*reply),
               (BooleanProperties { { "IsEnabled", true }, { "ScreenReaderEnabled", false } }));

    // PropertiesChanged, with a property named invalidated.
    MessagePointer changed (
        dbus_message_new_signal ("/org/a11y/bus", "org.freedesktop.DBus.Properties", "PropertiesChanged"));
    DBusMessageIter iter, names;
    dbus_message_iter_init_append (changed.get(), &iter);
    const char* interface = "org.a11y.Status";
    dbus_message_iter_append_basic (&iter, DBUS_TYPE_STRING, &interface);
    // The same dictionary now follows a string, so it starts at another offset in the body than in
    // the GetAll reply, and the padding before it has to be worked out afresh.
    appendStatusProperties (&iter, FALSE, TRUE);
    dbus_message_iter_open_container (&iter, DBUS_TYPE_ARRAY, "s", &names);
    const char* invalidated = "Version";
    dbus_message_iter_append_basic (&names, DBUS_TYPE_STRING, &invalidated);
    dbus_message_iter_close_container (&iter, &names);
    const auto signal = read (wireOf (changed.get()));
    ASSERT_TRUE (signal);
    EXPECT_EQ (signal->type, MessageType::signal);
    EXPECT_EQ (signal->path, "/org/a11y/bus");
    EXPECT_EQ (signal->interface, "org.freedesktop.DBus.Properties");
    EXPECT_EQ (signal->member, "PropertiesChanged");
    const auto properties = readPropertiesChanged (*signal);
    ASSERT_TRUE (properties);
    EXPECT_EQ (properties->interface, "org.a11y.Status");
    EXPECT_EQ (properties->changed, (BooleanProperties { { "IsEnabled", false }, { "ScreenReaderEnabled", true } }));
    // The body does hold such a dictionary, but behind a string. The reader has to go by the
    // complete signature and not pick out the part it knows.
    EXPECT_FALSE (readGetAllReply (*signal)) << "another signature";

    // NameOwnerChanged, the name gone.
    MessagePointer owner (
        dbus_message_new_signal ("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged"));
    // The bus reports a name that lost its owner with an empty string as the new owner; a name
    // just taken has the empty string in the old owner's place.
    const char *name = "org.a11y.Bus", *old = ":1.9", *none = "";
    dbus_message_append_args (owner.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old, DBUS_TYPE_STRING, &none,
                              DBUS_TYPE_INVALID);
    const auto ownerSignal = read (wireOf (owner.get()));
    ASSERT_TRUE (ownerSignal);
    const auto change = readNameOwnerChanged (*ownerSignal);
    ASSERT_TRUE (change);
    EXPECT_EQ (change->name, "org.a11y.Bus");
    EXPECT_EQ (change->oldOwner, ":1.9");
    EXPECT_EQ (change->newOwner, "");

    // An error: its name and the call it answers.
    MessagePointer call (
        dbus_message_new_method_call ("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "GetAll"));
    // dbus_message_new_error copies this serial into the error as the one it replies to, so it has
    // to be set before the error is made. wireOf then gives the error a serial of its own.
    dbus_message_set_serial (call.get(), 11);
    MessagePointer error (
        dbus_message_new_error (call.get(), "org.freedesktop.DBus.Error.NameHasNoOwner", "no launcher"));
    const auto errorMessage = read (wireOf (error.get()));
    ASSERT_TRUE (errorMessage);
    EXPECT_EQ (errorMessage->type, MessageType::error);
    EXPECT_EQ (errorMessage->replySerial, 11u);
    EXPECT_EQ (errorMessage->errorName, "org.freedesktop.DBus.Error.NameHasNoOwner");
    EXPECT_FALSE (readGetAllReply (*errorMessage));
}

/** NameOwnerChanged as a big-endian peer sends it (the bus passes messages on in their sender's
    byte order), written byte by byte. */
Bytes bigEndianNameOwnerChanged()
{
    // The header and body are built in one buffer, so padding can be counted from its start. That
    // also holds for the body, because it begins at a multiple of 8.
    Bytes bytes;
    auto align = [&] (std::size_t n) {
        while (bytes.size() % n != 0)
            bytes.push_back (0);
    };
    // Pads to a multiple of 4 and then writes the highest byte first: 99 becomes 0, 0, 0, 99.
    auto u32 = [&] (std::uint32_t v) {
        align (4);
        for (int s = 24; s >= 0; s -= 8)
            bytes.push_back (static_cast<std::uint8_t> (v >> s));
    };
    // A string is its length, its characters and a NUL that the length does not count. An object
    // path is written the same way.
    auto str = [&] (const std::string& s) {
        u32 (static_cast<std::uint32_t> (s.size()));
        bytes.insert (bytes.end(), s.begin(), s.end());
        bytes.push_back (0);
    };
    // A signature has a single length byte and therefore no padding, unlike a string.
    auto sig = [&] (const std::string& s) {
        bytes.push_back (static_cast<std::uint8_t> (s.size()));
        bytes.insert (bytes.end(), s.begin(), s.end());
        bytes.push_back (0);
    };
    // A header field is a struct of a code and a variant: it starts at a multiple of 8, and the
    // variant's type comes before its value. Only type g uses the short signature form.
    auto field = [&] (std::uint8_t code, char type, const std::string& value) {
        align (8);
        bytes.push_back (code);
        sig (std::string (1, type));
        type == 'g' ? sig (value) : str (value);
    };
    // Byte order B for big-endian, message type 4 for a signal, no flags, and protocol version 1.
    bytes = { 'B', 4, 0, 1 };
    u32 (0);  // body length, below
    u32 (99); // serial
    u32 (0);  // fields length, below
    field (1, 'o', "/org/freedesktop/DBus");
    field (2, 's', "org.freedesktop.DBus");
    field (3, 's', "NameOwnerChanged");
    field (7, 's', "org.freedesktop.DBus");
    field (8, 'g', "sss");
    // Taken before the padding that follows, as the length of the fields leaves out the padding up
    // to the body. The 16 bytes in front are the fixed part, including this length itself.
    const auto fields = static_cast<std::uint32_t> (bytes.size() - 16);
    for (int i = 0; i < 4; ++i)
        bytes[12 + static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (fields >> (24 - 8 * i));
    align (8);
    // The body's length counts from here, with the padding between its strings included: 17 bytes
    // for the first, filled up to 20, then 5, filled up to 28, then 10, which makes 38.
    const auto bodyStart = bytes.size();
    str ("org.a11y.Bus");
    str ("");
    str (":1.20");
    const auto body = static_cast<std::uint32_t> (bytes.size() - bodyStart);
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (body >> (24 - 8 * i));
    return bytes;
}

TEST (DBusWire, ABigEndianMessageIsReadInItsOwnByteOrder)
{
    const auto bytes = bigEndianNameOwnerChanged();
    ASSERT_EQ (messageLength (bytes.data(), bytes.size()), bytes.size());
    const auto message = read (bytes);
    ASSERT_TRUE (message);
    // The flag has to stay with the message, because the body is decoded only later, by
    // readNameOwnerChanged, and needs the same byte order.
    EXPECT_TRUE (message->bigEndian);
    EXPECT_EQ (message->serial, 99u);
    EXPECT_EQ (message->sender, "org.freedesktop.DBus");
    const auto change = readNameOwnerChanged (*message);
    ASSERT_TRUE (change);
    EXPECT_EQ (change->name, "org.a11y.Bus");
    EXPECT_EQ (change->newOwner, ":1.20");
}

TEST (DBusWire, BrokenMessagesAreRefused)
{
    const auto good = getAllReply (TRUE, TRUE);
    ASSERT_TRUE (read (good));

    // Every shorter piece: more is needed, or it is no whole message.
    for (std::size_t size = 0; size < good.size(); ++size)
    {
        const auto length = messageLength (good.data(), size);
        EXPECT_TRUE (length && (*length == 0 || *length == good.size())) << size;
        EXPECT_FALSE (readMessage (good.data(), size)) << size;
    }

    struct Change
    {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        bool headerRefused; ///< messageLength already refuses it
    };
    // Each row overwrites one byte of the good message. The offsets into the numbers suit a
    // little-endian machine, as libdbus writes in the host's order: 0x10 at offset 5 makes the
    // body at least 4096 bytes long, and 0x40 at offset 7 about one gibibyte.
    const Change changes[] = {
        { "no byte-order mark", 0, 'x', true },
        { "protocol version 2", 3, 2, true },
        { "serial 0", 8, 0, false },
        { "a body longer than the message", 5, 0x10, false },
        { "a header longer than the message", 13, 0x10, false },
        { "a message over the client's limit", 7, 0x40, true },
        { "message type 9", 1, 9, false },
    };
    for (const auto& change : changes)
    {
        auto broken = good;
        broken[change.offset] = change.value;
        // A serial has four bytes, so the other three are cleared as well to make it zero whatever
        // they held.
        if (change.offset == 8)
            broken[9] = broken[10] = broken[11] = 0;
        // The negation asks whether the optional is empty, not whether the length is 0. Where the
        // header is not refused, messageLength still gives a length, and it is readMessage that
        // has to turn the message down.
        EXPECT_EQ (! messageLength (broken.data(), broken.size()), change.headerRefused) << change.what;
        EXPECT_FALSE (readMessage (broken.data(), broken.size())) << change.what;
    }

    // A body that breaks its signature: a boolean of 2, and a string without its NUL.
    auto body = *read (good);
    const auto isEnabled = std::search (body.body.begin(), body.body.end(), std::begin ("IsEnabled"),
                                        std::end ("IsEnabled"));
    ASSERT_NE (isEnabled, body.body.end());
    auto withTwo = body;
    // "IsEnabled\0" then the signature "b" (1, 'b', 0) then padding to 4, then the boolean.
    auto at = static_cast<std::size_t> (isEnabled - body.body.begin()) + 10 + 3;
    // Rounds up to the next multiple of 4, where a boolean starts. The name is at offset 44 of
    // this body, so its ten bytes and the three of the signature end at 57, and the boolean is at
    // 60.
    at = (at + 3) & ~std::size_t { 3 };
    // Makes sure that the computed offset really is the boolean, so the refusal below cannot come
    // from damage to some other byte.
    ASSERT_EQ (withTwo.body[at], 1);
    // A D-Bus boolean takes four bytes, but only the values 0 and 1 are valid.
    withTwo.body[at] = 2;
    EXPECT_FALSE (readGetAllReply (withTwo));
    auto unterminated = body;
    // Offset 9 is the NUL after the nine letters of the name. The length in front is still right,
    // so only a reader that checks the terminator notices.
    unterminated.body[static_cast<std::size_t> (isEnabled - body.body.begin()) + 9] = 'x';
    EXPECT_FALSE (readGetAllReply (unterminated));
}

TEST (DBusWire, TheUnixSocketsOfAnAddressList)
{
    struct Case
    {
        const char* addresses;
        std::vector<std::pair<std::string, bool>> sockets; ///< path, abstract
    };
    // The rows cover the order of keys, which must not matter, several addresses, whose order is
    // kept, and %20 and %2c, which become a space and a comma. Other transports, an incomplete or
    // non-hexadecimal escape, an empty path and a tmpdir give no socket and no error.
    const Case cases[] = {
        { "unix:path=/run/user/1000/bus", { { "/run/user/1000/bus", false } } },
        { "unix:abstract=/tmp/dbus-AbC,guid=0123", { { "/tmp/dbus-AbC", true } } },
        { "unix:guid=0123,path=/tmp/x", { { "/tmp/x", false } } },
        { "tcp:host=localhost,port=4;unix:path=/a%20b%2cc", { { "/a b,c", false } } },
        { "unix:path=/one;unix:abstract=two", { { "/one", false }, { "two", true } } },
        { "unix:path=/broken%2", {} },
        { "unix:path=/broken%zz", {} },
        { "unix:tmpdir=/tmp", {} },
        { "unix:path=", {} },
        { "autolaunch:", {} },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        // Copied into pairs so that the whole list, with its order and length, is compared at
        // once.
        std::vector<std::pair<std::string, bool>> got;
        for (const auto& socket : unixSocketAddresses (c.addresses))
            got.emplace_back (socket.path, socket.abstract);
        EXPECT_EQ (got, c.sockets) << c.addresses;
    }
}

TEST (DBusWire, TheExternalMechanismNamesTheUserInHexadecimalDigits)
{
    // The user id is written as decimal text and each character then as two hexadecimal digits:
    // 1000 becomes 31 30 30 30. The explicit length is needed because the expected text begins
    // with a NUL byte, at which a plain literal would end: 1 + 14 + 8 + 2 = 25.
    EXPECT_EQ (externalAuthentication (1000), std::string ("\0AUTH EXTERNAL 31303030\r\n", 25));
    EXPECT_EQ (externalAuthentication (0), std::string ("\0AUTH EXTERNAL 30\r\n", 19));
}
} // namespace
