// The minisign file formats: public key files and detached signature files.
//
// A public key file holds a comment line and the base64 of "Ed", the 8-byte key id and the 32-byte
// Ed25519 public key. A signature file holds an untrusted comment line, the base64 of the
// algorithm ("ED": Ed25519 over the BLAKE2b-512 hash of the file; "Ed", legacy: over the file
// itself), the key id and the 64-byte signature, a "trusted comment: " line, and the base64 of the
// global signature over the signature and the trusted comment's text. Parsing only: verification
// is in SignatureCheck.h.
//
// The files are read exactly as minisign (0.11) reads them, so that a file minisign accepts is
// accepted and one it refuses is refused: each line as C's fgets reads it into a buffer of
// minisign's size (a longer line leaves its rest to the next read), cut at its first CR, LF or NUL
// (so CRLF line ends and whatever follows a CR pass unseen), and the base64 decoded without
// looking at the bits that the padding leaves over. A public key file's first line may say
// anything; bytes after a signature file's fourth line are not read.
//
// Pure functions of their arguments: safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zeq::signature
{

using KeyId = std::array<std::uint8_t, 8>;

/** The most bytes a minisign file (a signature or a public key) is read up to: far more than
    either holds, so that a larger one is refused rather than read into memory. */
constexpr std::uint64_t fileLimit = 64 * 1024;

/** One minisign public key. */
struct PublicKey
{
    KeyId id {};
    std::array<std::uint8_t, 32> key {};
};

/** How the signature covers the file. */
enum class Algorithm
{
    hashed, ///< "ED": over the BLAKE2b-512 hash of the file
    legacy  ///< "Ed": over the file's bytes
};

/** The parts of a minisign signature file. */
struct SignatureFile
{
    Algorithm algorithm = Algorithm::hashed;
    KeyId id {};
    std::array<std::uint8_t, 64> signature {};
    std::string trustedComment;                      ///< the text after "trusted comment: ", to its CR or LF
    std::array<std::uint8_t, 64> globalSignature {}; ///< over signature || trustedComment
};

/** Parses a public key file's text into key. Returns "" on success, else why it is not one (key
    may then hold anything). */
std::string parsePublicKey (std::string_view text, PublicKey& key);

/** Parses a signature file's text into signature. Returns "" on success, else why it is not one. */
std::string parseSignature (std::string_view text, SignatureFile& signature);

/** A key id as minisign prints it: the 8 bytes read as a little-endian number in upper-case
    hexadecimal without leading zeros ("3779FA6C6719D343", "D155C66A3848260"). */
std::string keyIdText (const KeyId& id);

} // namespace zeq::signature
