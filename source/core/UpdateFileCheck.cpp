/*
 * Decides whether an update file may be sent, in two stages that each can only narrow the result.
 * The form check runs first and keeps the bytes it read; the signature is then verified over those
 * bytes in memory, not over the file again. A refusal at either stage leaves the bytes empty.
 */
#include "UpdateFileCheck.h"

#include <fstream>
#include <iterator>

namespace zeq
{

namespace
{
    constexpr std::streamoff signatureFileLimit = 64 * 1024;

    std::string baseName (const std::string& path)
    {
        // Both separators count, so Windows paths are cut correctly as well.
        const auto slash = path.find_last_of ("/\\");
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }

    /** Reads the signature file, or says why it could not. */
    bool readSignatureFile (const std::string& path, std::string& text, std::string& reason)
    {
        std::ifstream in (path, std::ios::binary | std::ios::ate);
        if (! in)
        {
            reason = "missing or unreadable";
            return false;
        }
        const auto size = static_cast<std::streamoff> (in.tellg());
        if (size > signatureFileLimit)
        {
            reason = "too large for a signature file";
            return false;
        }
        in.seekg (0);
        text.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
        if (in.bad())
        {
            reason = "missing or unreadable";
            return false;
        }
        return true;
    }
} // namespace

std::string signaturePathFor (const std::string& path)
{
    return path + ".minisig";
}

UpdateFileCheck checkUpdateFile (const std::string& path, const std::vector<signature::PublicKey>& keys)
{
    return checkUpdateFile (path, reinterpret_cast<const unsigned char*> (upd::modelTag), keys);
}

UpdateFileCheck checkUpdateFile (const std::string& path, const unsigned char* tag,
                                 const std::vector<signature::PublicKey>& keys)
{
    UpdateFileCheck check;
    check.totalLength = validateUpdateFile (path, tag, &check.version, check.table, &check.readable, &check.problem,
                                            &check.bytes);
    check.valid = acceptedInForm (check.version, check.totalLength);

    // Without keys the verdict keeps its default state and the form check alone decides.
    if (check.valid && ! keys.empty())
    {
        std::string text, reason;
        // A signature file that cannot be read becomes a refusal carrying the reason, so it ends
        // like a failed verification.
        if (readSignatureFile (signaturePathFor (path), text, reason))
            check.signature = signature::verifySignature (check.bytes.data(), check.bytes.size(), text, keys);
        else
            check.signature = signature::refusedBecause (reason);
        check.valid = check.signature.verified();
    }

    // Validation also hands over bytes for a file with version 000, and a refused signature comes
    // after they were stored, so both cases are emptied here.
    if (! check.valid)
        check.bytes.clear();
    return check;
}

std::string signatureRefusalText (const std::string& path, const signature::Verdict& verdict)
{
    const auto name = baseName (path);
    return name + ": no signature from a trusted key (" + signaturePathFor (name) + ": " + verdict.reason + ")";
}

} // namespace zeq
