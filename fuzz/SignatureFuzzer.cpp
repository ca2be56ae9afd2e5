// Fuzz target: arbitrary bytes as the update file's signature file (ZEQ470UP.upd.minisig), and as
// a public key file, over a fixed message and a fixed key (the seeds "hashed", "legacy" and "crlf"
// are its real signatures of that message).
//
// Besides memory errors and undefined behaviour, every input is checked against what verification
// promises: a signature that does not parse is refused with the parser's reason; one that
// verifies names the key and passes on the trusted comment that the parser read; nothing else
// passes a comment on.
#include "FuzzCheck.h"
#include "signature/SignatureCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace zeq::signature;

namespace
{
const std::string_view message = "ZEQ-470 signature fuzzing message";
const char* const keyFile =
    "untrusted comment: minisign public key 5382927B56F311B8\n"
    "RWS4EfNWe5KCU7be/RkwmDVYkJVXWiuTV1tVDVCR3XQjgRQvOb+m1ovw\n";
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const std::vector<PublicKey> keys = [] {
        PublicKey key;
        ZEQ_FUZZ_CHECK (parsePublicKey (keyFile, key).empty());
        return std::vector<PublicKey> { key };
    }();

    const std::string_view text (reinterpret_cast<const char*> (data), size);

    PublicKey anyKey;
    (void)parsePublicKey (text, anyKey);

    SignatureFile parsed;
    const auto problem = parseSignature (text, parsed);
    const auto verdict = verifySignature (reinterpret_cast<const std::uint8_t*> (message.data()), message.size(), text,
                                          keys);

    ZEQ_FUZZ_CHECK (verdict.state != Verdict::State::notChecked);
    ZEQ_FUZZ_CHECK (verdict.verified() == verdict.reason.empty());
    if (! problem.empty())
    {
        ZEQ_FUZZ_CHECK (verdict.state == Verdict::State::refused);
        ZEQ_FUZZ_CHECK (verdict.reason == problem);
    }
    if (verdict.verified())
    {
        ZEQ_FUZZ_CHECK (problem.empty());
        ZEQ_FUZZ_CHECK (parsed.id == keys.front().id);
        ZEQ_FUZZ_CHECK (verdict.keyId == keyIdText (keys.front().id));
        ZEQ_FUZZ_CHECK (verdict.trustedComment == parsed.trustedComment);
    }
    else
    {
        ZEQ_FUZZ_CHECK (verdict.trustedComment.empty());
    }
    return 0;
}
