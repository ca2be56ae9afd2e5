/*
 * Turns the text of minisign key and signature files into fixed-size fields, and a key id back
 * into text. Both parsers split the text into lines, check the comment prefix, decode one base64
 * line into a raw buffer and cut that into algorithm, id and payload. They return at the first
 * problem with its description, so a SignatureFile may be partly filled when the result is not
 * empty.
 */
#include "signature/Minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace zeq::signature
{

namespace
{
    constexpr std::string_view untrustedPrefix = "untrusted comment: ";
    constexpr std::string_view trustedPrefix = "trusted comment: ";

    /** The text's lines without their LF or CRLF ends. A last line without an end counts. */
    std::vector<std::string_view> linesOf (std::string_view text)
    {
        // The views point into text, so they are valid only as long as the caller's buffer.
        // "a\r\nb" gives "a" and "b"; a line end at the very end of text adds no empty line.
        std::vector<std::string_view> lines;
        while (! text.empty())
        {
            const auto end = text.find ('\n');
            auto line = text.substr (0, end);
            if (! line.empty() && line.back() == '\r')
                line.remove_suffix (1);
            lines.push_back (line);
            if (end == std::string_view::npos)
                break;
            text.remove_prefix (end + 1);
        }
        return lines;
    }

    bool startsWith (std::string_view s, std::string_view prefix)
    {
        return s.substr (0, prefix.size()) == prefix;
    }

    /** Decodes standard padded base64 (RFC 4648 section 4) of exactly size bytes. */
    bool decodeExactly (std::string_view text, std::uint8_t* out, std::size_t size)
    {
        // One byte more than expected lets a longer decoding show itself as such.
        std::vector<std::uint8_t> decoded (size + 1);
        std::size_t length = 0;
        // Without an ignore list or an end pointer, libsodium fails on text left over after the
        // base64, such as a stray space; a shorter result, or one of size + 1 bytes, is caught by
        // the length test.
        if (sodium_base642bin (decoded.data(), decoded.size(), text.data(), text.size(), nullptr, &length, nullptr,
                               sodium_base64_VARIANT_ORIGINAL)
                != 0
            || length != size)
            return false;
        std::memcpy (out, decoded.data(), size);
        return true;
    }
} // namespace

std::string parsePublicKey (std::string_view text, PublicKey& key)
{
    const auto lines = linesOf (text);
    if (lines.size() < 2)
        return "not a public key file: fewer than two lines";
    if (! startsWith (lines[0], untrustedPrefix))
        return "not a public key file: the first line is not an untrusted comment";

    std::uint8_t raw[2 + 8 + 32];
    if (! decodeExactly (lines[1], raw, sizeof (raw)))
        return "the key line is not the base64 of a 42-byte key";
    if (raw[0] != 'E' || raw[1] != 'd')
        return "the key is not an Ed25519 key";

    // The id starts after the 2 algorithm bytes and the key after the 8 id bytes: 2 + 8 = 10.
    std::memcpy (key.id.data(), raw + 2, key.id.size());
    std::memcpy (key.key.data(), raw + 10, key.key.size());
    return {};
}

std::string parseSignature (std::string_view text, SignatureFile& signature)
{
    const auto lines = linesOf (text);
    if (lines.empty() || lines[0].empty())
        return "empty";
    if (! startsWith (lines[0], untrustedPrefix))
        return "not a signature file: the first line is not an untrusted comment";
    if (lines.size() < 2)
        return "no signature line";

    std::uint8_t raw[2 + 8 + 64];
    if (! decodeExactly (lines[1], raw, sizeof (raw)))
        return "the signature line is not the base64 of a 74-byte signature";
    if (raw[0] == 'E' && raw[1] == 'D')
        signature.algorithm = Algorithm::hashed;
    else if (raw[0] == 'E' && raw[1] == 'd')
        signature.algorithm = Algorithm::legacy;
    else
        return "unknown signature algorithm";
    std::memcpy (signature.id.data(), raw + 2, signature.id.size());
    std::memcpy (signature.signature.data(), raw + 10, signature.signature.size());

    if (lines.size() < 3 || ! startsWith (lines[2], trustedPrefix))
        return "no trusted comment line";
    // Only the text after the prefix is kept, since the global signature covers just that; the
    // copy outlives the views.
    signature.trustedComment = std::string (lines[2].substr (trustedPrefix.size()));

    if (lines.size() < 4)
        return "no global signature line";
    if (! decodeExactly (lines[3], signature.globalSignature.data(), signature.globalSignature.size()))
        return "the global signature line is not the base64 of a 64-byte signature";
    return {};
}

std::string keyIdText (const KeyId& id)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Goes from the last byte to the first, as the id is little-endian: an id stored as 43 D3 ...
    // 79 37 comes out as "3779...D343".
    for (auto i = id.size(); i-- > 0;)
    {
        text += digits[id[i] >> 4];
        text += digits[id[i] & 15];
    }
    return text;
}

} // namespace zeq::signature
