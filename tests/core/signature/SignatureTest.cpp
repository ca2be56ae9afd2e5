// Minisign signatures: tables of cases over keys and signatures that minisign made at build time
// (make-fixtures.sh), each case changing one thing; with minisign at hand (Linux), each case is
// also given to `minisign -V`, which must agree: what minisign accepts we accept, what we refuse it
// refuses. Seeded random mutations of the same files are given to both as well.
#include "UpdateFileCheck.h"
#include "UpdateFileWriter.h"
#include "signature/SignatureCheck.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{
using zeq::signature::PublicKey;
using zeq::signature::Verdict;

// Relative to the working directory, so the tests must be started in the directory that holds it.
// The minisign command lines further down use the same prefix.
const std::string fixtures = "signature-fixtures/";

// Opened in binary, so that line ends and signed bytes arrive unchanged on Windows too. A missing
// file fails the running test but does not stop it: the caller goes on with an empty string.
std::string readText (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    EXPECT_TRUE (in.good()) << "missing fixture " << path;
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// The stream is a temporary, so it is flushed and closed when the statement ends. The callers
// depend on that, since they start minisign or checkUpdateFile on the file right afterwards.
void writeText (const std::string& path, const std::string& text)
{
    std::ofstream (path, std::ios::binary) << text;
}

// parsePublicKey returns an error text, empty on success, so a failure here shows the reason in
// the test output.
PublicKey keyOf (const std::string& name)
{
    PublicKey key;
    EXPECT_EQ (zeq::signature::parsePublicKey (readText (fixtures + name + ".pub"), key), "");
    return key;
}

// A line counts only when '\n' ends it: "a\nb" gives just "a", and a tail without a line end is
// dropped. A '\r' before the '\n' stays in the line.
std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find ('\n'); end != std::string::npos; end = text.find ('\n', start))
    {
        lines.push_back (text.substr (start, end - start));
        start = end + 1;
    }
    return lines;
}

// The line end goes after the last line too, so joined (linesOf (t)) gives back t when t ends in
// '\n'. Passing "\r\n" turns the same lines into a file with Windows line ends.
std::string joined (const std::vector<std::string>& lines, const char* end = "\n")
{
    std::string text;
    for (const auto& line : lines)
        text += line + end;
    return text;
}

std::vector<std::uint8_t> decoded (const std::string& base64)
{
    std::vector<std::uint8_t> bytes (base64.size());
    std::size_t length = 0;
    EXPECT_EQ (sodium_base642bin (bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr, &length, nullptr,
                                  sodium_base64_VARIANT_ORIGINAL),
               0);
    bytes.resize (length);
    return bytes;
}

std::string encoded (const std::vector<std::uint8_t>& bytes)
{
    // The length macro counts the terminating zero, which sodium_bin2base64 also writes; it has to
    // have room here and come off again afterwards.
    std::string text (sodium_base64_ENCODED_LEN (bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64 (text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back(); // the terminating zero
    return text;
}

/** The signature file with line `line` (0-based) changed by edit. */
std::string withLine (const std::string& text, std::size_t line, const std::function<void (std::string&)>& edit)
{
    // at() throws when the file has too few lines, so a case cannot quietly run on an unedited
    // signature. The result always has '\n' line ends.
    auto lines = linesOf (text);
    edit (lines.at (line));
    return joined (lines);
}

/** The signature file with one byte of line `line`'s decoded bytes changed by edit. */
std::string withDecodedByte (const std::string& text, std::size_t line, std::size_t index, std::uint8_t xorMask)
{
    // The bytes are changed in decoded form and encoded again, so the line stays well-formed
    // base64 of the same length. The refusal then has to come from the changed content and not
    // from the decoder.
    return withLine (text, line, [&] (std::string& l) {
        auto bytes = decoded (l);
        bytes.at (index) ^= xorMask;
        l = encoded (bytes);
    });
}

const std::string nul (1, '\0');
const std::string releaseComment = "ZEQ-470 firmware 1.23";

/** A signature file over data by the fixture key `old`, with any bytes as its trusted comment:
    what a holder of the secret key can write (minisign itself refuses to sign a comment with a CR
    or LF). The secret key file of `minisign -G -W` holds the key unencrypted: of its decoded
    second line, bytes 54 to 61 are the key id and 62 to 125 the Ed25519 secret key. */
std::string signedByOld (const std::string& data, const std::string& trustedComment)
{
    const auto secret = decoded (linesOf (readText (fixtures + "old.key")).at (1));
    const auto* id = secret.data() + 54;
    const auto* secretKey = secret.data() + 62;

    std::uint8_t hash[64];
    crypto_generichash (hash, sizeof (hash), reinterpret_cast<const std::uint8_t*> (data.data()), data.size(), nullptr,
                        0);
    std::vector<std::uint8_t> line { 'E', 'D' };
    line.insert (line.end(), id, id + 8);
    std::uint8_t signature[64];
    crypto_sign_detached (signature, nullptr, hash, sizeof (hash), secretKey);
    line.insert (line.end(), signature, signature + 64);

    std::vector<std::uint8_t> global (signature, signature + 64);
    global.insert (global.end(), trustedComment.begin(), trustedComment.end());
    std::vector<std::uint8_t> globalSignature (64);
    crypto_sign_detached (globalSignature.data(), nullptr, global.data(), global.size(), secretKey);

    return "untrusted comment: signature from minisign secret key\n" + encoded (line)
           + "\ntrusted comment: " + trustedComment + "\n" + encoded (globalSignature) + "\n";
}

/** The base64 text with its last character before the padding changed in bits that decoding drops
    (RFC 4648 section 3.5: an encoder sets them to zero; minisign's decoder ignores them). */
std::string withTrailingBits (std::string base64)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto& last = base64[base64.find_last_not_of ('=')];
    last = alphabet[alphabet.find (last) ^ 1];
    return base64;
}

struct Case
{
    const char* name;
    std::string data;              ///< the signed bytes as the updater has them
    std::string signature;         ///< the signature file's text
    std::vector<std::string> keys; ///< the trusted keys' fixture names
    Verdict::State expected;
    const char* reason;                   ///< a part of the refusal's reason
    std::string comment = releaseComment; ///< the trusted comment passed on when verified
};

std::vector<Case> cases()
{
    const auto data = readText (fixtures + "data.bin");
    const auto good = readText (fixtures + "data.bin.minisig");
    const auto legacy = readText (fixtures + "data.bin.legacy.minisig");
    const auto byNew = readText (fixtures + "data.bin.new.minisig");
    const auto byOther = readText (fixtures + "data.bin.other.minisig");
    const auto another = readText (fixtures + "another.bin.minisig");
    const auto empty = readText (fixtures + "empty.bin.minisig");
    auto flipped = data;
    flipped[100] = static_cast<char> (flipped[100] ^ 0x01);

    using S = Verdict::State;
    const std::vector<std::string> old { "old" };
    return {
        { "good hashed (ED)", data, good, old, S::verified, "" },
        { "good legacy (Ed)", data, legacy, old, S::verified, "" },
        { "CRLF line ends", data, joined (linesOf (good), "\r\n"), old, S::verified, "" },
        { "empty file, signed", "", empty, old, S::verified, "" },
        { "old and new keys, old signs", data, good, { "old", "new" }, S::verified, "" },
        { "old and new keys, new signs", data, byNew, { "old", "new" }, S::verified, "" },
        { "no trusted key", data, "", {}, S::notChecked, "" },
        { "one bit of the file", flipped, good, old, S::refused, "does not match the file" },
        { "one bit of the file, legacy", flipped, legacy, old, S::refused, "does not match the file" },
        { "one bit of the signature", data, withDecodedByte (good, 1, 40, 0x04), old, S::refused,
          "does not match the file" },
        { "one bit of the trusted comment", data, withLine (good, 2, [] (std::string& l) { l.back() ^= 0x01; }), old,
          S::refused, "trusted comment's signature" },
        { "one bit of the global signature", data, withDecodedByte (good, 3, 7, 0x80), old, S::refused,
          "trusted comment's signature" },
        { "one bit of the key id", data, withDecodedByte (good, 1, 2, 0x01), old, S::refused,
          "not among the trusted keys" },
        { "another key", data, byOther, old, S::refused, "not among the trusted keys" },
        { "only the new key, old signs", data, good, { "new" }, S::refused, "not among the trusted keys" },
        { "unknown algorithm", data, withDecodedByte (good, 1, 1, 'D' ^ 'X'), old, S::refused,
          "unknown signature algorithm" },
        { "truncated signature line", data, withLine (good, 1, [] (std::string& l) { l.resize (l.size() - 4); }), old,
          S::refused, "not the base64" },
        { "non-base64 signature line", data, withLine (good, 1, [] (std::string& l) { l[10] = '!'; }), old, S::refused,
          "not the base64" },
        { "truncated global signature", data, withLine (good, 3, [] (std::string& l) { l.resize (20); }), old,
          S::refused, "global signature line" },
        { "no trusted comment line", data, joined ({ linesOf (good)[0], linesOf (good)[1], linesOf (good)[3] }), old,
          S::refused, "no trusted comment line" },
        { "untrusted comment missing", data, joined ({ linesOf (good)[1], linesOf (good)[2], linesOf (good)[3] }), old,
          S::refused, "not a signature file" },
        { "empty signature file", data, "", old, S::refused, "empty" },
        { "signature of another file", data, another, old, S::refused, "does not match the file" },
        { "file of another signature", "", good, old, S::refused, "does not match the file" },

        // Read as minisign reads: each line with C's fgets into a buffer of minisign's size, cut at
        // the first CR or LF (and where a NUL ends the C string), the base64 decoded by minisign's
        // own decoder.
        { "untrusted comment of 1003 bytes (the most)", data,
          withLine (good, 0, [] (std::string& l) { l = "untrusted comment: " + std::string (1003, 'c'); }), old,
          S::verified, "" },
        { "untrusted comment of 1004 bytes", data,
          withLine (good, 0, [] (std::string& l) { l = "untrusted comment: " + std::string (1004, 'c'); }), old,
          S::refused, "untrusted comment" },
        { "NUL in the untrusted comment", data, withLine (good, 0, [] (std::string& l) { l += nul + "x"; }), old,
          S::refused, "untrusted comment" },
        { "CR in the untrusted comment", data, withLine (good, 0, [] (std::string& l) { l.insert (22, "\r"); }), old,
          S::verified, "" },
        { "CR within the untrusted comment's prefix", data,
          withLine (good, 0, [] (std::string& l) { l.insert (5, "\r"); }), old, S::refused, "not a signature file" },
        { "CR line ends only", data, joined (linesOf (good), "\r"), old, S::refused, "untrusted comment" },
        { "non-canonical trailing bits in the signature line", data,
          withLine (good, 1, [] (std::string& l) { l = withTrailingBits (l); }), old, S::verified, "" },
        { "non-canonical trailing bits in the global signature", data,
          withLine (good, 3, [] (std::string& l) { l = withTrailingBits (l); }), old, S::verified, "" },
        { "a byte between the signature line and its CR LF", data,
          withLine (good, 1, [] (std::string& l) { l += "A\r"; }), old, S::refused, "signature line" },
        { "NUL at the end of the signature line", data, withLine (good, 1, [] (std::string& l) { l += nul; }), old,
          S::refused, "signature line" },
        { "CR in the trusted comment, signed whole", data, signedByOld (data, "ZEQ-470\rfirmware 1.23"), old,
          S::refused, "trusted comment's signature" },
        { "NUL in the trusted comment, signed whole", data, signedByOld (data, "ZEQ-470" + nul + "firmware 1.23"), old,
          S::refused, "trusted comment" },
        { "CR and bytes after the trusted comment", data,
          withLine (good, 2, [] (std::string& l) { l += "\rnot signed"; }), old, S::verified, "" },
        { "trusted comment of 8173 bytes (the most)", data, signedByOld (data, std::string (8173, 't')), old,
          S::verified, "", std::string (8173, 't') },
        { "trusted comment of 8174 bytes", data, signedByOld (data, std::string (8174, 't')), old, S::refused,
          "trusted comment" },
        { "NUL and bytes after the global signature", data,
          withLine (good, 3, [] (std::string& l) { l += nul + "junk"; }), old, S::verified, "" },
        { "CR and bytes after the global signature", data, withLine (good, 3, [] (std::string& l) { l += "\rjunk"; }),
          old, S::verified, "" },
        { "bytes after the global signature", data, withLine (good, 3, [] (std::string& l) { l += "junk"; }), old,
          S::refused, "global signature line" },
        { "lines after the global signature", data, good + "more\n\n", old, S::verified, "" },
        { "no line end after the global signature", data, good.substr (0, good.size() - 1), old, S::verified, "" },
    };
}

// Keeps the order of the names.
std::vector<PublicKey> keysOf (const std::vector<std::string>& names)
{
    std::vector<PublicKey> keys;
    for (const auto& name : names)
        keys.push_back (keyOf (name));
    return keys;
}

TEST (Signature, Cases)
{
    const auto oldId = zeq::signature::keyIdText (keyOf ("old").id);
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        const auto verdict = zeq::signature::verifySignature (reinterpret_cast<const std::uint8_t*> (c.data.data()),
                                                              c.data.size(), c.signature, keysOf (c.keys));
        EXPECT_EQ (verdict.state, c.expected) << verdict.reason;
        EXPECT_NE (verdict.reason.find (c.reason), std::string::npos) << verdict.reason;
        if (c.expected == Verdict::State::verified)
        {
            EXPECT_EQ (verdict.reason, "");
            EXPECT_EQ (verdict.trustedComment, c.comment);
        }
        else
        {
            EXPECT_EQ (verdict.trustedComment, "") << "an unverified comment is never passed on";
        }
    }

    const auto verdict = zeq::signature::verifySignature (nullptr, 0, readText (fixtures + "empty.bin.minisig"),
                                                          keysOf ({ "old" }));
    EXPECT_EQ (verdict.keyId, oldId);
}

// The key id as minisign prints it in the public key file's comment.
TEST (Signature, KeyIdAsMinisignPrintsIt)
{
    const auto text = readText (fixtures + "old.pub");
    const auto id = zeq::signature::keyIdText (keyOf ("old").id);
    EXPECT_NE (text.find ("minisign public key " + id), std::string::npos) << text;

    // A key made at build time rarely has a zero top digit: minisign drops it (a key it printed so).
    EXPECT_EQ (zeq::signature::keyIdText ({ 0x60, 0x82, 0x84, 0xA3, 0x66, 0x5C, 0x15, 0x0D }), "D155C66A3848260");
    EXPECT_EQ (zeq::signature::keyIdText ({ 0x43, 0xD3, 0x19, 0x67, 0x6C, 0xFA, 0x79, 0x37 }), "3779FA6C6719D343");
}

struct KeyCase
{
    const char* name;
    std::string text; ///< the public key file's text
    bool accepted;
};

/** Public key files around the fixture key `old`: minisign reads the first line (up to 1023
    bytes) without looking at it and the key from the second, cut at a CR, LF or NUL. */
std::vector<KeyCase> keyCases()
{
    const auto good = readText (fixtures + "old.pub");
    const auto lines = linesOf (good);
    const auto& line = lines.at (1);
    auto otherAlgorithm = decoded (line);
    otherAlgorithm[1] = 'D';
    // "RW" and a third letter below Q: 56 characters of base64 whose second byte is not 'd'.
    const auto notEd = "RWA" + line.substr (3);

    return {
        { "as minisign writes it", good, true },
        { "CRLF line ends", joined (lines, "\r\n"), true },
        { "a comment line without the untrusted comment prefix", "my signing key\n" + line + "\n", true },
        { "a comment with non-ASCII text", "untrusted comment: cl\xc3\xa9 de signature\n" + line + "\n", true },
        { "an empty comment line", "\n" + line + "\n", true },
        { "a comment line of 1022 bytes (the most)", std::string (1022, 'c') + "\n" + line + "\n", true },
        { "a comment line of 1023 bytes", std::string (1023, 'c') + "\n" + line + "\n", false },
        { "no line end after the key", lines[0] + "\n" + line, true },
        { "CR and bytes after the key", lines[0] + "\n" + line + "\rjunk\n", true },
        { "NUL and bytes after the key", lines[0] + "\n" + line + nul + "junk\n", true },
        { "bytes after the key", lines[0] + "\n" + line + "AAAA\n", false },
        { "the key line alone", line + "\n", false },
        { "a truncated key", lines[0] + "\n" + line.substr (0, 40) + "\n", false },
        { "another algorithm", lines[0] + "\n" + encoded (otherAlgorithm) + "\n", false },
        { "56 characters of base64 that are not an Ed25519 key", lines[0] + "\n" + notEd + "\n", false },
        { "a signature file", readText (fixtures + "data.bin.minisig"), false },
        { "empty", "", false },
    };
}

/** Our reading of a key file: it parses, and as the fixture key `old`. */
bool weAccept (const std::string& keyText, const PublicKey& expected)
{
    PublicKey key;
    return zeq::signature::parsePublicKey (keyText, key).empty() && key.id == expected.id && key.key == expected.key;
}

TEST (Signature, PublicKeyFiles)
{
    const auto old = keyOf ("old");
    for (const auto& c : keyCases())
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (weAccept (c.text, old), c.accepted);
    }
}

// The build machine's minisign; empty where the tests run without it (the Windows build under Wine).
const std::string minisign = ZEQ_TEST_MINISIGN;

/** The files given to minisign are named for the test, so that tests run side by side (CTest
    runs each in a process of its own) keep apart. */
std::string interopFile (const std::string& suffix)
{
    return std::string ("interop-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
}

/** Whether `minisign -V` accepts signature over data with the public key file keyFile. */
bool minisignVerifies (const std::string& data, const std::string& signature, const std::string& keyFile)
{
    const auto file = interopFile (".bin");
    writeText (file, data);
    writeText (file + ".minisig", signature);
    const std::string command = minisign + " -V -q -p " + keyFile + " -m " + file + " >/dev/null 2>&1";
    return std::system (command.c_str()) == 0;
}

bool minisignAcceptsKey (const std::string& keyText)
{
    const auto file = interopFile (".pub");
    writeText (file, keyText);
    return minisignVerifies (readText (fixtures + "data.bin"), readText (fixtures + "data.bin.minisig"), file);
}

/** Our verdict on a signature file over data, trusting the fixture key `old`. */
bool weVerify (const std::string& data, const std::string& signature)
{
    return zeq::signature::verifySignature (reinterpret_cast<const std::uint8_t*> (data.data()), data.size(), signature,
                                            keysOf ({ "old" }))
        .verified();
}

// minisign agrees with every case (given the trusted key that the signature names, else the first):
// base64 characters 4 to 11 stand for the same key id bytes in a key and in a signature.
TEST (Signature, MinisignAgrees)
{
    if (minisign.empty())
        GTEST_SKIP() << "no minisign here";
    for (const auto& c : cases())
    {
        if (c.keys.empty())
            continue;
        SCOPED_TRACE (c.name);
        std::string keyName = c.keys.front();
        for (const auto& name : c.keys)
            if (c.signature.find (linesOf (readText (fixtures + name + ".pub"))[1].substr (4, 8)) != std::string::npos)
                keyName = name;
        EXPECT_EQ (minisignVerifies (c.data, c.signature, fixtures + keyName + ".pub"),
                   c.expected == Verdict::State::verified);
    }
    for (const auto& c : keyCases())
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (minisignAcceptsKey (c.text), c.accepted);
    }
}

/** The text with its control and non-ASCII bytes escaped, to name a mutation in a failure. */
std::string escaped (const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : text)
    {
        if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c >= 0x7F || c == '\\')
            out += std::string ("\\x") + digits[c >> 4] + digits[c & 15];
        else
            out += static_cast<char> (c);
    }
    return out;
}

/** Seeded mutations of a minisign file's text, biased to what a reader may trip on: line ends,
    NUL, padding, bits that base64 decoding drops, and lengths at the readers' limits. */
class Mutator
{
public:
    explicit Mutator (std::uint32_t seed)
        : random (seed)
    {
    }

    std::string mutated (std::string text)
    {
        for (auto count = 1 + below (2); count-- > 0;)
            mutateOnce (text);
        return text;
    }

private:
    std::mt19937 random;

    // Not std::uniform_int_distribution: its results differ between standard libraries.
    std::size_t below (std::size_t n) { return n == 0 ? 0 : random() % n; }

    char interestingByte()
    {
        static const std::string bytes { '\0', '\r', '\n', '=', ' ', '\t', 'A', '/', '+', '\xc3', '\xff' };
        return below (4) == 0 ? static_cast<char> (below (256)) : bytes[below (bytes.size())];
    }

    void mutateOnce (std::string& text)
    {
        static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const auto at = below (text.size() + 1);
        const auto lineEnd = text.find ('\n', below (text.size()));
        switch (below (7))
        {
            case 0: // one byte replaced
                if (at < text.size())
                    text[at] = interestingByte();
                break;
            case 1: // one byte inserted
                text.insert (at, 1, interestingByte());
                break;
            case 2: // one byte removed
                if (at < text.size())
                    text.erase (at, 1);
                break;
            case 3: // a base64 digit changed in its low bits: at the padding, bits that are dropped
            {
                const auto digit = alphabet.find (at < text.size() ? text[at] : '!');
                if (digit != std::string::npos)
                    text[at] = alphabet[digit ^ (1 + below (3))];
                break;
            }
            case 4: // cut short
                text.resize (at);
                break;
            case 5: // bytes at a line's end
            {
                static const char* const endings[] = { "\r", "\r\n", "\n", "=", "==", "junk", "\rjunk", "A\r" };
                const std::string ending = below (5) == 0 ? nul + "junk" : endings[below (std::size (endings))];
                text.insert (lineEnd == std::string::npos ? text.size() : lineEnd, ending);
                break;
            }
            default: // the first line at the length where minisign's buffer ends
            {
                const auto first = text.find ('\n');
                const auto length = 1002 + below (4);
                if (first < length)
                    text.insert (first, std::string (length - first, 'c'));
                break;
            }
        }
    }
};

// Seeded mutations of real signature and key files, each given to minisign and to us: every
// verdict the same.
TEST (Signature, MinisignAgreesOnMutations)
{
    if (minisign.empty())
        GTEST_SKIP() << "no minisign here";
    const auto data = readText (fixtures + "data.bin");
    const std::vector<std::string> signatures { readText (fixtures + "data.bin.minisig"),
                                                readText (fixtures + "data.bin.legacy.minisig"),
                                                joined (linesOf (readText (fixtures + "data.bin.minisig")), "\r\n") };
    const auto keyText = readText (fixtures + "old.pub");
    const auto old = keyOf ("old");

    Mutator mutator (470);
    int accepted = 0;
    for (int i = 0; i < 400; ++i)
    {
        const auto signature = mutator.mutated (signatures[static_cast<std::size_t> (i) % signatures.size()]);
        const bool ours = weVerify (data, signature);
        accepted += ours ? 1 : 0;
        EXPECT_EQ (ours, minisignVerifies (data, signature, fixtures + "old.pub"))
            << "signature " << escaped (signature);
    }
    for (int i = 0; i < 200; ++i)
    {
        const auto key = mutator.mutated (keyText);
        const bool ours = weAccept (key, old);
        accepted += ours ? 1 : 0;
        EXPECT_EQ (ours, minisignAcceptsKey (key)) << "key " << escaped (key);
    }
    // Both verdicts occur often enough for the comparison to mean something.
    EXPECT_GT (accepted, 60);
    EXPECT_LT (accepted, 540);
}

// The one rule over files: a valid update file with its .minisig beside it, signed at test time.
TEST (Signature, UpdateFileCheckVerifiesTheKeptBytes)
{
    if (minisign.empty())
        GTEST_SKIP() << "no minisign here to sign at test time";
    const std::string path = "signed-ZEQ470UP.upd";
    std::array<zeq::SectionSource, zeq::upd::sectionCount> all;
    all[2].data.assign (3000, 0x5A);
    const auto image = zeq::buildUpdateImage ("123", all);
    writeText (path, std::string (image.begin(), image.end()));
    std::remove ((path + ".minisig").c_str());
    const auto keys = keysOf ({ "old" });

    auto check = zeq::checkUpdateFile (path, keys);
    EXPECT_FALSE (check.valid);
    EXPECT_TRUE (check.refusedForSignature());
    EXPECT_TRUE (check.bytes.empty());
    EXPECT_EQ (
        zeq::signatureRefusalText (path, check.signature),
        "signed-ZEQ470UP.upd: no signature from a trusted key (signed-ZEQ470UP.upd.minisig: missing or unreadable)");

    const std::string sign = minisign + " -S -s " + fixtures + "old.key -t 'ZEQ-470 firmware 1.23' -m " + path
                             + " >/dev/null";
    ASSERT_EQ (std::system (sign.c_str()), 0);
    check = zeq::checkUpdateFile (path, keys);
    EXPECT_TRUE (check.valid) << check.signature.reason;
    EXPECT_EQ (check.bytes, image);
    EXPECT_EQ (check.totalLength, 3000);

    EXPECT_TRUE (zeq::checkUpdateFile (path, {}).valid) << "a build without keys asks for no signature";
    EXPECT_EQ (zeq::checkUpdateFile (path, {}).signature.state, Verdict::State::notChecked);

    // A file invalid in form is refused for its form, whatever its signature.
    auto damaged = image;
    damaged[200] ^= 1;
    writeText (path, std::string (damaged.begin(), damaged.end()));
    check = zeq::checkUpdateFile (path, keys);
    EXPECT_FALSE (check.valid);
    EXPECT_FALSE (check.refusedForSignature());
    EXPECT_EQ (check.signature.state, Verdict::State::notChecked);
    std::remove (path.c_str());
    std::remove ((path + ".minisig").c_str());
}

} // namespace
