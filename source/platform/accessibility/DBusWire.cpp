/*
 * Turns method calls into D-Bus bytes and received bytes back into messages. Incoming data takes
 * two steps: messageLength looks at the first 16 bytes to tell how much to collect, then
 * readMessage takes exactly that many and separates header from body. The body readers first
 * compare the signature, then decode, and accept the result if the body was used up to its last
 * byte. They share a Reader, which keeps a failure once it has one, so a run of reads can be
 * checked once at the end. The last two functions parse bus address lists and build the opening
 * authentication line.
 */
#include "DBusWire.h"

#include <cstring>

namespace zeq::platform::dbus
{
namespace
{
/** Header field codes. */
enum Field : std::uint8_t
{
    pathField = 1,
    interfaceField = 2,
    memberField = 3,
    errorNameField = 4,
    replySerialField = 5,
    destinationField = 6,
    senderField = 7,
    signatureField = 8
};

/** Containers nest at most this deep (D-Bus allows 32 nested arrays and 32 nested structs). */
constexpr int maxDepth = 64;

// Rounds up to the next multiple of alignment, which must be a power of two for the mask to work:
// 13 with 8 gives 20 & ~7 = 16, and 16 stays 16. An alignment of 0 would give position 0, so
// signatures are checked before alignmentOf's result gets here.
constexpr std::size_t alignUp (std::size_t position, std::size_t alignment)
{
    return (position + alignment - 1) & ~(alignment - 1);
}

/** The alignment of the values of the type whose signature starts with code; 0 for no type. */
std::size_t alignmentOf (char code)
{
    switch (code)
    {
        // Signatures and variants start with a one-byte length, so they need no padding.
        case 'y':
        case 'g':
        case 'v': return 1;
        case 'n':
        case 'q': return 2;
        case 'b':
        case 'i':
        case 'u':
        case 'h':
        // Strings, object paths and arrays start with a 32-bit length, which sets their alignment;
        // a boolean is itself a 32-bit value.
        case 's':
        case 'o':
        case 'a': return 4;
        case 'x':
        case 't':
        case 'd':
        case '(':
        case '{': return 8;
        default: return 0;
    }
}

/** Where the single complete type that starts at position in signature ends; nullopt when none
    starts there. */
std::optional<std::size_t> endOfType (const std::string& signature, std::size_t position, int depth = 0)
{
    // The depth limit bounds the recursion, since the signature comes from the message. Running
    // off the end, as with a lone "a", also ends here.
    if (position >= signature.size() || depth > maxDepth)
        return std::nullopt;
    const char code = signature[position];
    if (code == 'a')
    {
        // For "a{sv}" at 0 the key runs from 2 to 3 and the value from 3 to 4, the brace is found
        // at 4, and the result is 5. A '{' that does not follow an 'a' falls through to the basic
        // types below and is refused there.
        if (position + 1 < signature.size() && signature[position + 1] == '{')
        {
            // A dictionary entry: a basic key and one complete value.
            const auto key = endOfType (signature, position + 2, depth + 1);
            // The key must be one letter long, which rules out arrays and structs; the list of
            // letters then rules out a variant.
            if (! key || *key != position + 3 || alignmentOf (signature[position + 2]) == 0
                || std::strchr ("ybnqiuxtdhsog", signature[position + 2]) == nullptr)
                return std::nullopt;
            const auto value = endOfType (signature, *key, depth + 1);
            if (! value || *value >= signature.size() || signature[*value] != '}')
                return std::nullopt;
            return *value + 1;
        }
        return endOfType (signature, position + 1, depth + 1);
    }
    if (code == '(')
    {
        auto next = position + 1;
        if (next < signature.size() && signature[next] == ')')
            return std::nullopt; // no empty structs
        // Steps from member to member: in "(si)" next goes 1, 2, 3, finds the bracket and 4 is
        // returned. Reaching the end of the signature without a bracket is a failure.
        while (next < signature.size() && signature[next] != ')')
        {
            const auto member = endOfType (signature, next, depth + 1);
            if (! member)
                return std::nullopt;
            next = *member;
        }
        if (next >= signature.size())
            return std::nullopt;
        return next + 1;
    }
    // strchr also finds the terminating NUL of its string, so a NUL code has to be refused
    // separately.
    if (std::strchr ("ybnqiuxtdhsogv", code) == nullptr || code == '\0')
        return std::nullopt;
    return position + 1;
}

bool isSingleCompleteType (const std::string& signature)
{
    // "ii" ends its first type at 1 of 2 and is refused, as is an empty signature. Variants and
    // header fields must pass this test.
    const auto end = endOfType (signature, 0);
    return end && *end == signature.size();
}

/** Reads values from a message's bytes, in its byte order; every read is bounded, and a read that
    does not fit fails, as do all reads after it. Alignment is counted from data, which is the
    start of the message or of its body (an 8-aligned offset). */
class Reader
{
public:
    Reader (const std::uint8_t* dataIn, std::size_t sizeIn, bool bigEndianIn)
        : data (dataIn),
          size (sizeIn),
          bigEndian (bigEndianIn)
    {
    }

    std::size_t position() const { return pos; }
    bool ok() const { return good; }

    bool seek (std::size_t to)
    {
        // Moving to size itself is allowed: that is where the position stands after the last
        // value. The result of the assignment is false, so one statement both records the failure
        // and reports it.
        if (! good || to > size)
            return good = false;
        pos = to;
        return true;
    }

    bool align (std::size_t alignment) { return seek (alignUp (pos, alignment)); }

    bool byte (std::uint8_t& value)
    {
        if (! good || pos + 1 > size)
            return good = false;
        value = data[pos++];
        return true;
    }

    bool uint32 (std::uint32_t& value)
    {
        // The padding before the value is passed over first, so a read at position 5 takes bytes 8
        // to 11.
        if (! align (4) || pos + 4 > size)
            return good = false;
        const auto* p = data + pos;
        // The bytes are widened to 32 unsigned bits before shifting, because a byte would
        // otherwise be promoted to a signed int and 24 places could overflow it. The bytes 01 00
        // 00 00 give 1 in little-endian order and 16777216 in big-endian order.
        value = bigEndian
                    ? (std::uint32_t (p[0]) << 24 | std::uint32_t (p[1]) << 16 | std::uint32_t (p[2]) << 8 | p[3])
                    : (std::uint32_t (p[3]) << 24 | std::uint32_t (p[2]) << 16 | std::uint32_t (p[1]) << 8 | p[0]);
        pos += 4;
        return true;
    }

    bool boolean (bool& value)
    {
        std::uint32_t raw = 0;
        // A boolean takes four bytes on the wire, and values other than 0 and 1 break the format.
        if (! uint32 (raw) || raw > 1)
            return good = false;
        value = raw == 1;
        return true;
    }

    /** A string or an object path (s, o): its length, its bytes and a NUL. */
    bool string (std::string& value)
    {
        std::uint32_t length = 0;
        if (! uint32 (length))
            return false;
        return text (length, value);
    }

    /** A signature (g): a one-byte length, its bytes and a NUL. */
    bool signature (std::string& value)
    {
        std::uint8_t length = 0;
        return byte (length) && text (length, value);
    }

    /** Skips one value of the single complete type at position in types; position moves past the
        type. */
    bool skip (const std::string& types, std::size_t& position, int depth = 0)
    {
        // Works through types and data together. Both positions have to advance in step, because
        // the struct case calls this again for its next member with the same position.
        if (! good || position >= types.size() || depth > maxDepth)
            return good = false;
        const char code = types[position];
        switch (code)
        {
            case 'y': ++position; return skipBytes (1, 1);
            case 'n':
            case 'q': ++position; return skipBytes (2, 2);
            case 'b':
            {
                ++position;
                bool b = false;
                return boolean (b);
            }
            case 'i':
            case 'u':
            case 'h': ++position; return skipBytes (4, 4);
            case 'x':
            case 't':
            case 'd': ++position; return skipBytes (8, 8);
            case 's':
            case 'o':
            {
                ++position;
                std::string s;
                return string (s);
            }
            case 'g':
            {
                ++position;
                std::string s;
                return signature (s);
            }
            case 'v':
            {
                // A variant brings its own signature, so its value is skipped against that one
                // with a separate position. Variants can hold variants, which is why the depth
                // goes up here as well.
                ++position;
                std::string inner;
                if (! signature (inner) || ! isSingleCompleteType (inner))
                    return good = false;
                std::size_t innerPosition = 0;
                return skip (inner, innerPosition, depth + 1);
            }
            case 'a':
            {
                // Finding the end of the type first also proves that an element type follows, so
                // types[position + 1] exists and its alignment is not 0.
                const auto end = endOfType (types, position);
                std::uint32_t length = 0;
                // The length counts the elements' bytes but not the padding between the length and
                // the first element, so that padding is passed before the jump. For a{sv} with its
                // length at 0, the entries start at 8. The cap is 64 MiB.
                if (! end || ! uint32 (length) || length > (1u << 26) || ! align (alignmentOf (types[position + 1])))
                    return good = false;
                position = *end;
                // The whole array is jumped over by its length, without walking through its
                // elements.
                return seek (pos + length);
            }
            case '(':
            case '{':
            {
                const char close = code == '(' ? ')' : '}';
                if (! align (8))
                    return false;
                ++position;
                // The members do their own alignment; the loop ends at the closing bracket, which
                // is then stepped over.
                while (position < types.size() && types[position] != close)
                    if (! skip (types, position, depth + 1))
                        return false;
                if (position >= types.size())
                    return good = false;
                ++position;
                return true;
            }
            default: return good = false;
        }
    }

private:
    bool skipBytes (std::size_t alignment, std::size_t count) { return align (alignment) && seek (pos + count); }

    bool text (std::size_t length, std::string& value)
    {
        // Comparing length with size first keeps the sum after it from wrapping. The NUL is looked
        // at last, once it is known to lie inside the data.
        if (! good || length > size || pos + length + 1 > size || data[pos + length] != 0)
            return good = false;
        value.assign (reinterpret_cast<const char*> (data + pos), length);
        // A NUL inside the text is refused, so the value and its C string are the same.
        if (value.find ('\0') != std::string::npos)
            return good = false;
        pos += length + 1;
        return true;
    }

    // Borrowed, not copied: the bytes must outlive the reader.
    const std::uint8_t* data;
    std::size_t size;
    bool bigEndian;
    std::size_t pos = 0;
    bool good = true;
};

/** Writes a little-endian message, padding with zeros. */
class Writer
{
public:
    Bytes bytes;

    // Padding is counted from the start of the message. The body starts on a multiple of 8, so the
    // same count is right for values in the body.
    void align (std::size_t alignment) { bytes.resize (alignUp (bytes.size(), alignment), 0); }
    void byte (std::uint8_t value) { bytes.push_back (value); }

    void uint32 (std::uint32_t value)
    {
        align (4);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back (static_cast<std::uint8_t> (value >> shift));
    }

    // Overwrites four bytes that are already there, for lengths known only after what they measure
    // has been written. The offset plus 4 must not exceed the current size.
    void putUint32At (std::size_t offset, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[offset + static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (value >> (8 * i));
    }

    void string (const std::string& value)
    {
        uint32 (static_cast<std::uint32_t> (value.size()));
        bytes.insert (bytes.end(), value.begin(), value.end());
        bytes.push_back (0);
    }

    void signature (const std::string& value)
    {
        byte (static_cast<std::uint8_t> (value.size()));
        bytes.insert (bytes.end(), value.begin(), value.end());
        bytes.push_back (0);
    }

    /** A header field: its code and a variant of one string-like value. */
    void field (Field code, char type, const std::string& value)
    {
        // Header fields are structs, so they start on a multiple of 8. The code, the signature's
        // length 1, the type letter and its NUL then fill four bytes, and a string's length
        // follows without padding.
        align (8);
        byte (code);
        signature (std::string (1, type));
        if (type == 'g')
            signature (value);
        else
            string (value);
    }
};

/** A reader of a message's body, which must have the given signature. */
std::optional<Reader> bodyReader (const Message& message, const char* signature)
{
    // The signature must match to the letter, since the caller decodes with fixed steps. The
    // reader points into message.body, so the message must stay alive and unchanged while it is
    // used.
    if (message.signature != signature)
        return std::nullopt;
    return Reader (message.body.data(), message.body.size(), message.bigEndian);
}

/** An a{sv}: the booleans among its entries. */
bool readBooleanProperties (Reader& reader, BooleanProperties& properties)
{
    std::uint32_t length = 0;
    // The entries are aligned to 8 even when the array is empty, and the length counts from after
    // that padding, so end is worked out after the align.
    if (! reader.uint32 (length) || ! reader.align (8))
        return false;
    const auto end = reader.position() + length;
    while (reader.ok() && reader.position() < end)
    {
        std::string name, type;
        if (! reader.align (8) || ! reader.string (name) || ! reader.signature (type) || ! isSingleCompleteType (type))
            return false;
        if (type == "b")
        {
            bool value = false;
            if (! reader.boolean (value))
                return false;
            // If a name comes twice, the later value wins.
            properties[name] = value;
        }
        else
        {
            std::size_t position = 0;
            if (! reader.skip (type, position))
                return false;
        }
    }
    // An entry that runs past the array's stated end leaves the position beyond end, which is
    // caught here. The map may be partly filled on failure; both callers then discard it.
    return reader.ok() && reader.position() == end;
}
} // namespace

Bytes marshal (const MethodCall& call, std::uint32_t serial)
{
    Writer writer;
    // The fixed part of the header: byte order at 0, type at 1, flags at 2, version at 3, body
    // length at 4, serial at 8, fields length at 12. The fields start at 16, already a multiple of
    // 8.
    writer.byte ('l');
    writer.byte (static_cast<std::uint8_t> (MessageType::methodCall));
    writer.byte (call.flags);
    writer.byte (1);   // protocol version
    writer.uint32 (0); // the body's length, set below
    writer.uint32 (serial);
    writer.uint32 (0); // the header fields' length, set below

    const auto fieldsStart = writer.bytes.size();
    writer.field (pathField, 'o', call.path);
    if (! call.interface.empty())
        writer.field (interfaceField, 's', call.interface);
    writer.field (memberField, 's', call.member);
    if (! call.destination.empty())
        writer.field (destinationField, 's', call.destination);
    // One 's' for each argument, so two arguments give "ss". A call without arguments has no
    // signature field and a body length of 0.
    if (! call.arguments.empty())
        writer.field (signatureField, 'g', std::string (call.arguments.size(), 's'));
    // Set before the padding is added, because the fields' length leaves it out: 45 bytes of
    // fields store 45, end at 61, and the body starts at 64.
    writer.putUint32At (12, static_cast<std::uint32_t> (writer.bytes.size() - fieldsStart));
    writer.align (8);

    const auto bodyStart = writer.bytes.size();
    for (const auto& argument : call.arguments)
        writer.string (argument);
    writer.putUint32At (4, static_cast<std::uint32_t> (writer.bytes.size() - bodyStart));
    return writer.bytes;
}

std::optional<std::size_t> messageLength (const std::uint8_t* data, std::size_t size)
{
    // The caller tells "wait for more bytes" (0) from "give up on this data" (nullopt).
    if (size < 16)
        return std::size_t { 0 };
    if ((data[0] != 'l' && data[0] != 'B') || data[3] != 1)
        return std::nullopt;
    // The first byte tells how to read the numbers that follow. The three of them fill bytes 4 to
    // 15 exactly.
    Reader reader (data, 16, data[0] == 'B');
    std::uint32_t bodyLength = 0, serial = 0, fieldsLength = 0;
    reader.seek (4);
    if (! reader.uint32 (bodyLength) || ! reader.uint32 (serial) || ! reader.uint32 (fieldsLength))
        return std::nullopt;
    // Both lengths are checked one by one before they are added, so the sum below cannot wrap.
    if (fieldsLength > maxMessageSize || bodyLength > maxMessageSize)
        return std::nullopt;
    // With 109 bytes of fields and a body of 20, the fields end at 125, the body starts at 128 and
    // the total is 148.
    const auto total = alignUp (16 + std::size_t { fieldsLength }, 8) + bodyLength;
    if (total > maxMessageSize)
        return std::nullopt;
    return total;
}

std::optional<Message> readMessage (const std::uint8_t* data, std::size_t size)
{
    // The size must be exact: data that stops short or runs on into the next message is refused.
    // This also guarantees the 16 bytes that the reads below rely on.
    const auto length = messageLength (data, size);
    if (! length || *length == 0 || *length != size)
        return std::nullopt;

    Message message;
    message.bigEndian = data[0] == 'B';
    // The enumeration can hold any byte value here; values outside 1 to 4 are refused further
    // down.
    message.type = static_cast<MessageType> (data[1]);
    message.flags = data[2];
    Reader reader (data, size, message.bigEndian);
    std::uint32_t bodyLength = 0, fieldsLength = 0;
    reader.seek (4);
    reader.uint32 (bodyLength);
    reader.uint32 (message.serial);
    reader.uint32 (fieldsLength);
    if (message.serial == 0)
        return std::nullopt;

    const auto fieldsEnd = 16 + std::size_t { fieldsLength };
    // The padding before a field is passed at the top of each round, so padding after the last
    // field is left for the check below the loop.
    while (reader.ok() && reader.position() < fieldsEnd)
    {
        std::uint8_t code = 0;
        std::string type;
        if (! reader.align (8) || ! reader.byte (code) || ! reader.signature (type) || ! isSingleCompleteType (type))
            return std::nullopt;
        std::string* text = nullptr;
        switch (code)
        {
            case pathField: text = &message.path; break;
            case interfaceField: text = &message.interface; break;
            case memberField: text = &message.member; break;
            case errorNameField: text = &message.errorName; break;
            case senderField: text = &message.sender; break;
            case signatureField: text = &message.signature; break;
            default: break;
        }
        // A known field whose type is not the expected one is skipped like an unknown one, and its
        // member in message keeps its default.
        const char expected = code == pathField          ? 'o'
                              : code == signatureField   ? 'g'
                              : code == replySerialField ? 'u'
                                                         : 's';
        if (code == replySerialField && type == "u")
            reader.uint32 (message.replySerial);
        else if (text != nullptr && type.size() == 1 && type[0] == expected)
            expected == 'g' ? reader.signature (*text) : reader.string (*text);
        else
        {
            std::size_t position = 0;
            reader.skip (type, position);
        }
    }
    // The reads in the loop do not check their results, so a failure shows up here. The position
    // test catches a last field that runs past the stated length, and the last test makes the body
    // reach exactly to the end of the data.
    if (! reader.ok() || reader.position() != fieldsEnd || ! reader.align (8) || reader.position() + bodyLength != size)
        return std::nullopt;
    if (message.type == MessageType::invalid || static_cast<std::uint8_t> (message.type) > 4)
        return std::nullopt;
    // The body is copied, so the message stays usable after the caller reuses its buffer.
    message.body.assign (data + reader.position(), data + size);
    return message;
}

std::optional<BooleanProperties> readGetAllReply (const Message& message)
{
    auto reader = bodyReader (message, "a{sv}");
    BooleanProperties properties;
    if (! reader || ! readBooleanProperties (*reader, properties) || reader->position() != message.body.size())
        return std::nullopt;
    return properties;
}

std::optional<PropertiesChanged> readPropertiesChanged (const Message& message)
{
    auto reader = bodyReader (message, "sa{sv}as");
    PropertiesChanged changed;
    if (! reader || ! reader->string (changed.interface) || ! readBooleanProperties (*reader, changed.changed))
        return std::nullopt;
    // The names of the properties that changed without their values (as): not needed here.
    const std::string invalidated = "as";
    std::size_t position = 0;
    // The list is skipped rather than ignored, so that its length must fit and nothing may follow
    // it.
    if (! reader->skip (invalidated, position) || reader->position() != message.body.size())
        return std::nullopt;
    return changed;
}

std::optional<NameOwnerChanged> readNameOwnerChanged (const Message& message)
{
    auto reader = bodyReader (message, "sss");
    NameOwnerChanged changed;
    if (! reader || ! reader->string (changed.name) || ! reader->string (changed.oldOwner)
        || ! reader->string (changed.newOwner) || reader->position() != message.body.size())
        return std::nullopt;
    return changed;
}

//==============================================================================
namespace
{
/** A value of an address with its %XX escapes undone; nullopt when an escape is broken. */
std::optional<std::string> unescape (const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i)
    {
        if (value[i] != '%')
        {
            out += value[i];
            continue;
        }
        // Two characters must follow the percent sign: "%2f" at 0 has size 3 and passes, "%2" does
        // not.
        if (i + 2 >= value.size())
            return std::nullopt;
        auto digit = [] (char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        const int high = digit (value[i + 1]), low = digit (value[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "%2f", high is 2 and low is 15, which gives 47, a slash.
        out += static_cast<char> (high * 16 + low);
        i += 2;
    }
    return out;
}

std::vector<std::string> split (const std::string& text, char separator)
{
    // Gives one part more than there are separators: "a;;b" gives "a", "" and "b", and an empty
    // text gives one empty part. Callers have to cope with empty parts.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;)
    {
        const auto end = text.find (separator, start);
        parts.push_back (text.substr (start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}
} // namespace

std::vector<UnixSocketAddress> unixSocketAddresses (const std::string& addresses)
{
    std::vector<UnixSocketAddress> found;
    for (const auto& address : split (addresses, ';'))
    {
        const auto colon = address.find (':');
        if (colon == std::string::npos || address.compare (0, colon, "unix") != 0)
            continue;
        std::optional<UnixSocketAddress> socket;
        bool malformed = false;
        for (const auto& pair : split (address.substr (colon + 1), ','))
        {
            const auto equals = pair.find ('=');
            if (equals == std::string::npos)
            {
                // An empty item, as after a trailing comma, is harmless; text without an equals
                // sign spoils the whole address.
                malformed = malformed || ! pair.empty();
                continue;
            }
            const auto key = pair.substr (0, equals);
            // Unescaping comes after the splitting, so an escaped comma or semicolon stays part of
            // the value.
            const auto value = unescape (pair.substr (equals + 1));
            if (! value)
                malformed = true;
            else if ((key == "path" || key == "abstract") && ! value->empty())
                socket = UnixSocketAddress { *value, key == "abstract" };
        }
        if (socket && ! malformed)
            found.push_back (*socket);
    }
    return found;
}

std::string externalAuthentication (unsigned userId)
{
    static const char hex[] = "0123456789abcdef";
    std::string identity;
    // The id is sent as the hexadecimal codes of its decimal digits: 1000 becomes "31303030".
    for (const char c : std::to_string (userId))
    {
        identity += hex[(static_cast<unsigned char> (c) >> 4) & 0xF];
        identity += hex[static_cast<unsigned char> (c) & 0xF];
    }
    // The NUL is made with a count, because a string built from a literal that starts with NUL
    // would end there and be empty.
    return std::string (1, '\0') + "AUTH EXTERNAL " + identity + "\r\n";
}

} // namespace zeq::platform::dbus
