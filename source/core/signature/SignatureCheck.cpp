/*
 * Decides whether a signature text vouches for a block of bytes. The checks run in a fixed order:
 * parse the text, find the key by id, verify the signature over the bytes, then the global
 * signature over signature and comment. The first one that fails refuses, and the trusted comment
 * is handed out only after the last has passed.
 */
#include "signature/SignatureCheck.h"

#include <sodium.h>

#include <algorithm>

namespace zeq::signature
{

Verdict refusedBecause (std::string reason)
{
    Verdict verdict;
    verdict.state = Verdict::State::refused;
    verdict.reason = std::move (reason);
    return verdict;
}

Verdict verifySignature (const std::uint8_t* data, std::size_t size, std::string_view signatureText,
                         const std::vector<PublicKey>& keys)
{
    // The default verdict is notChecked; it is returned before the signature text is looked at, so
    // even a malformed one is not refused here.
    if (keys.empty())
        return {};

    // Safe to call from several threads and again; fails only when no random source exists, which
    // verification does not use, but libsodium asks for it before any other call.
    if (sodium_init() < 0)
        return refusedBecause ("the cryptography library could not start");

    SignatureFile file;
    if (auto problem = parseSignature (signatureText, file); ! problem.empty())
        return refusedBecause (std::move (problem));

    Verdict verdict;
    // Set before the key lookup so that the later refusals still tell which key id the file names.
    verdict.keyId = keyIdText (file.id);

    // With two keys of the same id, only the first is tried.
    const auto key = std::find_if (keys.begin(), keys.end(), [&] (const PublicKey& k) { return k.id == file.id; });
    if (key == keys.end())
    {
        verdict.state = Verdict::State::refused;
        verdict.reason = "signed with key " + verdict.keyId + ", which is not among the trusted keys";
        return verdict;
    }

    bool signedBytes = false;
    if (file.algorithm == Algorithm::hashed)
    {
        std::uint8_t hash[crypto_generichash_BYTES_MAX];
        static_assert (sizeof (hash) == 64, "minisign hashes with BLAKE2b-512");
        crypto_generichash (hash, sizeof (hash), data, size, nullptr, 0);
        signedBytes = crypto_sign_verify_detached (file.signature.data(), hash, sizeof (hash), key->key.data()) == 0;
    }
    else
    {
        signedBytes = crypto_sign_verify_detached (file.signature.data(), data, size, key->key.data()) == 0;
    }

    if (! signedBytes)
    {
        verdict.state = Verdict::State::refused;
        verdict.reason = "the signature does not match the file";
        return verdict;
    }

    // Rebuilds the message the global signature covers: the 64 signature bytes directly followed
    // by the comment's text, which ties that comment to this signature.
    std::vector<std::uint8_t> global (file.signature.begin(), file.signature.end());
    global.insert (global.end(), file.trustedComment.begin(), file.trustedComment.end());
    if (crypto_sign_verify_detached (file.globalSignature.data(), global.data(), global.size(), key->key.data()) != 0)
    {
        verdict.state = Verdict::State::refused;
        verdict.reason = "the trusted comment's signature does not match";
        return verdict;
    }

    verdict.state = Verdict::State::verified;
    verdict.trustedComment = std::move (file.trustedComment);
    return verdict;
}

} // namespace zeq::signature
