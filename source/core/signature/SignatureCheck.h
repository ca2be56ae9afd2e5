// Verification of a minisign signature over bytes in memory, with libsodium (Ed25519 and
// BLAKE2b-512), against a list of trusted public keys.
//
// Pure functions of their arguments: safe from any thread.
#pragma once

#include "signature/Minisign.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zeq::signature
{

/** What a signature check found. */
struct Verdict
{
    enum class State
    {
        notChecked, ///< no trusted key: no signature is asked for
        verified,   ///< a trusted key signed the bytes and the trusted comment
        refused     ///< missing, malformed, from another key, or not matching
    };

    State state = State::notChecked;
    std::string reason;         ///< why it was refused; empty otherwise
    std::string keyId;          ///< the signature's key id as minisign prints it, once it parsed
    std::string trustedComment; ///< the trusted comment, only once its signature verified

    bool verified() const { return state == State::verified; }
};

/** Checks signatureText (a minisign signature file's text) over data[0, size) against keys: the
    signature must parse, name the id of one of keys, verify over the bytes (hashed with
    BLAKE2b-512 for "ED"), and its global signature must verify over signature and trusted
    comment. With no keys nothing is checked (State::notChecked). */
Verdict verifySignature (const std::uint8_t* data, std::size_t size, std::string_view signatureText,
                         const std::vector<PublicKey>& keys);

/** The refusal of a file with no signature to show: keeps the rest of the verdict empty. */
Verdict refusedBecause (std::string reason);

} // namespace zeq::signature
