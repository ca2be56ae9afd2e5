#include "signature/Minisign.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace zeq::signature
{

namespace
{
constexpr std::string_view untrustedPrefix = "untrusted comment: ";
constexpr std::string_view trustedPrefix = "trusted comment: ";

// minisign's buffers, one per line, each read with C's fgets (which keeps one byte for the
// terminating zero): the comment lines' sizes, and the base64 lines' as minisign computes
// them, ((bytes + 2) / 3 * 4 + 1) + 2.
constexpr std::size_t commentBuffer = 1024;
constexpr std::size_t trustedCommentBuffer = 8192;
constexpr std::size_t keyLineBuffer = (42 + 2) / 3 * 4 + 3;
constexpr std::size_t signatureLineBuffer = (74 + 2) / 3 * 4 + 3;
constexpr std::size_t globalSignatureLineBuffer = (64 + 2) / 3 * 4 + 3;

/** Reads text as C's fgets reads a stream: each chunk runs to its LF (included), or holds
    capacity - 1 bytes, or ends the text; there is none once the text is used up. */
class ChunkReader
{
public:
    explicit ChunkReader (std::string_view text)
        : rest (text)
    {
    }

    std::optional<std::string_view> next (std::size_t capacity)
    {
        if (rest.empty())
            return std::nullopt;
        const auto lineFeed = rest.substr (0, capacity - 1).find ('\n');
        const auto length = lineFeed == std::string_view::npos ? std::min (rest.size(), capacity - 1) : lineFeed + 1;
        const auto chunk = rest.substr (0, length);
        rest.remove_prefix (length);
        return chunk;
    }

private:
    std::string_view rest;
};

/** Whether a chunk holds a whole line as minisign checks it: its LF came within the buffer
    and no NUL hides it from the C string. */
bool wholeLine (std::string_view chunk)
{
    return ! chunk.empty() && chunk.back() == '\n' && chunk.find ('\0') == std::string_view::npos;
}

/** What minisign reads of a chunk: the C string up to its first NUL, with every CR and LF
    overwritten by a zero, so up to the first of the three. */
std::string_view fieldOf (std::string_view chunk)
{
    return chunk.substr (0, chunk.find_first_of (std::string_view ("\0\r\n", 3)));
}

bool startsWith (std::string_view s, std::string_view prefix)
{
    return s.substr (0, prefix.size()) == prefix;
}

/** The value of a base64 digit (RFC 4648 section 4), or -1. */
int digitValue (char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

/** Decodes padded base64 of exactly size bytes as minisign's own decoder does: whole groups of
    four digits, "=" or "==" only at the end, and the bits that the padding leaves over ignored
    (RFC 4648 section 3.5 lets a decoder refuse them when not zero; libsodium's decoder does,
    minisign's does not). */
bool decodeExactly (std::string_view text, std::uint8_t* out, std::size_t size)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;
    const std::size_t padding = text.back() != '=' ? 0 : text[text.size() - 2] == '=' ? 2 : 1;
    if (text.size() / 4 * 3 - padding != size)
        return false;

    std::size_t written = 0;
    for (std::size_t group = 0; group < text.size(); group += 4)
    {
        const bool last = group + 4 == text.size();
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < 4; ++i)
        {
            const auto value = last && i >= 4 - padding ? 0 : digitValue (text[group + i]);
            if (value < 0)
                return false;
            bits = (bits << 6) | static_cast<std::uint32_t> (value);
        }
        const auto bytes = last ? 3 - padding : 3;
        for (std::size_t i = 0; i < bytes; ++i)
            out[written++] = static_cast<std::uint8_t> (bits >> (16 - 8 * i));
    }
    return true;
}
} // namespace

std::string parsePublicKey (std::string_view text, PublicKey& key)
{
    ChunkReader reader (text);
    // minisign reads the comment line without looking at it.
    if (! reader.next (commentBuffer))
        return "not a public key file: empty";
    const auto line = reader.next (keyLineBuffer);
    if (! line)
        return "not a public key file: no key line after the comment line";

    std::uint8_t raw[2 + 8 + 32];
    if (! decodeExactly (fieldOf (*line), raw, sizeof (raw)))
        return "the key line is not the base64 of a 42-byte key";
    if (raw[0] != 'E' || raw[1] != 'd')
        return "the key is not an Ed25519 key";

    std::memcpy (key.id.data(), raw + 2, key.id.size());
    std::memcpy (key.key.data(), raw + 10, key.key.size());
    return {};
}

std::string parseSignature (std::string_view text, SignatureFile& signature)
{
    // The four lines are read first, then decoded, in minisign's order.
    ChunkReader reader (text);
    const auto comment = reader.next (commentBuffer);
    if (! comment)
        return "empty";
    if (! wholeLine (*comment))
        return "the untrusted comment is longer than 1003 bytes, holds a NUL or has no line end";
    if (! startsWith (fieldOf (*comment), untrustedPrefix))
        return "not a signature file: the first line is not an untrusted comment";

    const auto signatureLine = reader.next (signatureLineBuffer);
    if (! signatureLine)
        return "no signature line";
    if (! wholeLine (*signatureLine))
        return "the signature line is too long or holds a NUL";

    const auto trustedLine = reader.next (trustedCommentBuffer);
    if (! trustedLine || ! startsWith (*trustedLine, trustedPrefix))
        return "no trusted comment line";
    if (! wholeLine (*trustedLine))
        return "the trusted comment is longer than 8173 bytes, holds a NUL or has no line end";
    const auto trustedComment = fieldOf (trustedLine->substr (trustedPrefix.size()));

    const auto globalLine = reader.next (globalSignatureLineBuffer);
    if (! globalLine)
        return "no global signature line";

    std::uint8_t raw[2 + 8 + 64];
    if (! decodeExactly (fieldOf (*signatureLine), raw, sizeof (raw)))
        return "the signature line is not the base64 of a 74-byte signature";
    if (raw[0] == 'E' && raw[1] == 'D')
        signature.algorithm = Algorithm::hashed;
    else if (raw[0] == 'E' && raw[1] == 'd')
        signature.algorithm = Algorithm::legacy;
    else
        return "unknown signature algorithm";
    std::memcpy (signature.id.data(), raw + 2, signature.id.size());
    std::memcpy (signature.signature.data(), raw + 10, signature.signature.size());

    if (! decodeExactly (fieldOf (*globalLine), signature.globalSignature.data(), signature.globalSignature.size()))
        return "the global signature line is not the base64 of a 64-byte signature";
    signature.trustedComment = std::string (trustedComment);
    return {};
}

std::string keyIdText (const KeyId& id)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (auto i = id.size(); i-- > 0;)
    {
        text += digits[id[i] >> 4];
        text += digits[id[i] & 15];
    }
    // minisign prints the number with PRIX64, without leading zeros.
    const auto first = text.find_first_not_of ('0');
    return first == std::string::npos ? "0" : text.substr (first);
}

} // namespace zeq::signature
