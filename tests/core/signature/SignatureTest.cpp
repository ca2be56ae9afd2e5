// Minisign signatures: a table of cases over keys and signatures that minisign made at build time
// (make-fixtures.sh), each case changing one thing; with minisign at hand (Linux), each case is
// also given to `minisign -V`, which must agree: what minisign signs we verify, what we refuse it
// refuses.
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
    // Base64 decodes to fewer bytes than it has characters, so the text's own size is room enough;
    // the resize below cuts the buffer to the real length.
    std::vector<std::uint8_t> bytes (base64.size());
    std::size_t length = 0;
    // With no end pointer to report to, libsodium fails unless the whole string was decoded, so
    // stray characters show up here and are not silently left out.
    EXPECT_EQ (sodium_base642bin (bytes.data(), bytes.size(), base64.data(), base64.size(), nullptr, &length, nullptr,
                                  sodium_base64_VARIANT_ORIGINAL), 0);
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

// One call of verifySignature and the verdict it must give. The same rows go to minisign, so data
// and signature are kept as complete file contents.
struct Case
{
    const char* name;
    std::string data;                  ///< the signed bytes as the updater has them
    std::string signature;             ///< the signature file's text
    std::vector<std::string> keys;     ///< the trusted keys' fixture names
    Verdict::State expected;
    const char* reason;                ///< a part of the refusal's reason
};

// Reads the fixtures afresh and returns the table by value; both the test of our own check and the
// comparison with minisign run over it. A new row is therefore tested against both.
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
    // Changes a copy, as the other rows need the data intact. The index is not checked, so
    // data.bin must be longer than 100 bytes.
    flipped[100] = static_cast<char> (flipped[100] ^ 0x01);

    using S = Verdict::State;
    // Most rows trust this one key; those about key choice list their own.
    const std::vector<std::string> old { "old" };
    // In the decoded signature line, bytes 0 and 1 are the algorithm, 2 to 9 the key id and the
    // rest the signature, so index 1, 2 or 40 picks the part that a row damages. 'D' ^ 'X' turns
    // "ED" into "EX". Cutting 4 characters leaves 96 of 100, still valid base64 but 72 bytes in
    // place of 74. Flipping the last bit of the trusted comment makes "1.23" into "1.22", which
    // only the global signature covers. An empty signature is notChecked without keys but refused
    // with one, so the key list is looked at first.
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
        { "one bit of the signature", data, withDecodedByte (good, 1, 40, 0x04), old, S::refused, "does not match the file" },
        { "one bit of the trusted comment", data, withLine (good, 2, [] (std::string& l) { l.back() ^= 0x01; }), old,
          S::refused, "trusted comment's signature" },
        { "one bit of the global signature", data, withDecodedByte (good, 3, 7, 0x80), old, S::refused,
          "trusted comment's signature" },
        { "one bit of the key id", data, withDecodedByte (good, 1, 2, 0x01), old, S::refused, "not among the trusted keys" },
        { "another key", data, byOther, old, S::refused, "not among the trusted keys" },
        { "only the new key, old signs", data, good, { "new" }, S::refused, "not among the trusted keys" },
        { "unknown algorithm", data, withDecodedByte (good, 1, 1, 'D' ^ 'X'), old, S::refused, "unknown signature algorithm" },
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
    // Used after the loop, where the id in a verdict is compared with that of the trusted key.
    const auto oldId = zeq::signature::keyIdText (keyOf ("old").id);
    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.name);
        // For the rows with empty data the pointer is still non-null, since std::string has a
        // buffer even when empty; the null pointer gets its own call below.
        const auto verdict = zeq::signature::verifySignature (reinterpret_cast<const std::uint8_t*> (c.data.data()),
                                                              c.data.size(), c.signature, keysOf (c.keys));
        EXPECT_EQ (verdict.state, c.expected) << verdict.reason;
        // An empty expected reason is found at position 0 of any text, so this line demands
        // something only of the refused rows.
        EXPECT_NE (verdict.reason.find (c.reason), std::string::npos) << verdict.reason;
        if (c.expected == Verdict::State::verified)
        {
            EXPECT_EQ (verdict.reason, "");
            // Holds for every verified row, so the old, new, legacy and empty-file signatures must
            // all be made with this same trusted comment.
            EXPECT_EQ (verdict.trustedComment, "ZEQ-470 firmware 1.23");
        }
        else
        {
            EXPECT_EQ (verdict.trustedComment, "") << "an unverified comment is never passed on";
        }
    }

    // A null pointer with length 0 has to be taken as an empty file. The verdict also names the
    // signing key, in the text form that keyIdText gives.
    const auto verdict = zeq::signature::verifySignature (nullptr, 0, readText (fixtures + "empty.bin.minisig"), keysOf ({ "old" }));
    EXPECT_EQ (verdict.keyId, oldId);
}

// The key id as minisign prints it in the public key file's comment.
TEST (Signature, KeyIdAsMinisignPrintsIt)
{
    const auto text = readText (fixtures + "old.pub");
    const auto id = zeq::signature::keyIdText (keyOf ("old").id);
    // Two hexadecimal digits for each of the id's 8 bytes.
    EXPECT_EQ (id.size(), 16u);
    // The search is case-sensitive and takes the digits in order, so both the byte order and the
    // letter case must be those of minisign.
    EXPECT_NE (text.find ("minisign public key " + id), std::string::npos) << text;
}

// Starts from a good key file and spoils one thing at a time. Any non-empty return value counts as
// a refusal; the wording is left open.
TEST (Signature, PublicKeyFiles)
{
    const auto good = readText (fixtures + "old.pub");
    const auto lines = linesOf (good);
    PublicKey key;
    EXPECT_EQ (zeq::signature::parsePublicKey (joined (lines, "\r\n"), key), "");
    EXPECT_NE (zeq::signature::parsePublicKey (lines[1], key), "") << "no comment line";
    // 40 characters are valid base64 for 30 bytes, too few for a key of 2 + 8 + 32 = 42, so the
    // length has to be tested and not just the encoding.
    EXPECT_NE (zeq::signature::parsePublicKey (joined ({ lines[0], lines[1].substr (0, 40) }), key), "");
    EXPECT_NE (zeq::signature::parsePublicKey (readText (fixtures + "data.bin.minisig"), key), "") << "a signature";
    auto raw = decoded (lines[1]);
    // Turns the algorithm "Ed" into "ED". That is a valid mark in a signature, but a public key
    // carries "Ed" even when it verifies hashed signatures.
    raw[1] = 'D';
    EXPECT_NE (zeq::signature::parsePublicKey (joined ({ lines[0], encoded (raw) }), key), "");
}

// The build machine's minisign; empty where the tests run without it (the Windows build under Wine).
const std::string minisign = ZEQ_TEST_MINISIGN;

// Both files go to the working directory under fixed names and are overwritten on each call, so
// two runs must not share that directory at the same time.
bool minisignVerifies (const std::string& data, const std::string& signature, const std::string& keyName)
{
    writeText ("interop.bin", data);
    writeText ("interop.bin.minisig", signature);
    // The signature is not named in the command: minisign looks for the file given with -m plus
    // ".minisig", which is why the two names above belong together.
    const std::string command = minisign + " -V -q -p " + fixtures + keyName
                              + ".pub -m interop.bin >/dev/null 2>&1";
    return std::system (command.c_str()) == 0;
}

// minisign agrees with every case (given the trusted key that the signature names, else the first):
// base64 characters 4 to 11 stand for the same key id bytes in a key and in a signature.
TEST (Signature, MinisignAgrees)
{
    if (minisign.empty())
        GTEST_SKIP() << "no minisign here";
    for (const auto& c : cases())
    {
        // minisign cannot verify without a public key, so notChecked has no counterpart there.
        if (c.keys.empty())
            continue;
        SCOPED_TRACE (c.name);
        std::string keyName = c.keys.front();
        // The id takes bytes 2 to 9 and these characters hold bytes 3 to 8, whole base64 groups
        // that the algorithm letters do not touch, so key and signature can be compared as text.
        // For "old and new keys, new signs" the first key is old and the match changes it to new.
        for (const auto& name : c.keys)
            if (c.signature.find (linesOf (readText (fixtures + name + ".pub"))[1].substr (4, 8)) != std::string::npos)
                keyName = name;
        EXPECT_EQ (minisignVerifies (c.data, c.signature, keyName), c.expected == Verdict::State::verified);
    }
}

// The one rule over files: a valid update file with its .minisig beside it, signed at test time.
TEST (Signature, UpdateFileCheckVerifiesTheKeptBytes)
{
    if (minisign.empty())
        GTEST_SKIP() << "no minisign here to sign at test time";
    const std::string path = "signed-ZEQ470UP.upd";
    std::array<zeq::SectionSource, zeq::upd::sectionCount> all;
    // Only the third section has data, which makes the total length expected below 3000.
    all[2].data.assign (3000, 0x5A);
    const auto image = zeq::buildUpdateImage ("123", all);
    writeText (path, std::string (image.begin(), image.end()));
    // An earlier run that stopped halfway may have left a signature, and the first check needs
    // there to be none.
    std::remove ((path + ".minisig").c_str());
    const auto keys = keysOf ({ "old" });

    auto check = zeq::checkUpdateFile (path, keys);
    EXPECT_FALSE (check.valid);
    EXPECT_TRUE (check.refusedForSignature());
    // A refused file hands on no bytes, so a caller cannot use them by mistake.
    EXPECT_TRUE (check.bytes.empty());
    EXPECT_EQ (zeq::signatureRefusalText (path, check.signature),
               "signed-ZEQ470UP.upd: no signature from a trusted key (signed-ZEQ470UP.upd.minisig: missing or unreadable)");

    const std::string sign = minisign + " -S -s " + fixtures + "old.key -t 'ZEQ-470 firmware 1.23' -m "
                           + path + " >/dev/null";
    // Without a signature the checks that follow would mean nothing, so the test stops here.
    ASSERT_EQ (std::system (sign.c_str()), 0);
    check = zeq::checkUpdateFile (path, keys);
    EXPECT_TRUE (check.valid) << check.signature.reason;
    // The caller gets the very bytes that were verified and need not read the file again, by when
    // it could have changed.
    EXPECT_EQ (check.bytes, image);
    // Counts section data alone; the image is longer by its headers and CRCs.
    EXPECT_EQ (check.totalLength, 3000);

    EXPECT_TRUE (zeq::checkUpdateFile (path, {}).valid) << "a build without keys asks for no signature";
    EXPECT_EQ (zeq::checkUpdateFile (path, {}).signature.state, Verdict::State::notChecked);

    // A file invalid in form is refused for its form, whatever its signature.
    auto damaged = image;
    // The old signature still lies beside the file and no longer fits it either. That the state
    // stays notChecked shows that the form is tested first and ends the check.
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
