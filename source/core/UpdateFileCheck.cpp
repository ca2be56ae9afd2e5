/*
 * Judges one update file in two stages and turns a refusal into a line of text. Validation of the
 * form comes first and fills the result; a signature is looked for only when the form passed and
 * the caller gave keys, and its verdict then decides whether the file is valid. The text functions
 * take the finished result apart in the same order as it was built. No state is kept between
 * calls: what the stages share travels in the UpdateFileCheck.
 */
#include "UpdateFileCheck.h"

#include <string_view>

namespace zeq
{

namespace
{
std::string baseName (const std::string& path)
{
    // Both separators count on every platform; a path that ends in one gives an empty name.
    const auto slash = path.find_last_of ("/\\");
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

/** Why a signature file that could not be read gives no signature. */
std::string signatureFileProblem (platform::FileStatus status)
{
    switch (status)
    {
        case platform::FileStatus::notRegularFile: return fileStatusText (status);
        // The bound exceeded here is signature::fileLimit, which checkUpdateFile passes when it
        // reads the signature file.
        case platform::FileStatus::tooLarge: return "too large for a signature file";
        case platform::FileStatus::ok:
        case platform::FileStatus::missing:
        case platform::FileStatus::notReadable: break;
    }
    return "missing or unreadable";
}

/** The signature refusal without the update file's name: "no signature from a trusted key
    (<name>.minisig: <reason>)". */
std::string signatureReason (const std::string& path, const signature::Verdict& verdict)
{
    return "no signature from a trusted key (" + signaturePathFor (baseName (path)) + ": " + verdict.reason + ")";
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
    // The bytes come back from the same call that validated them, and the signature is checked
    // over them instead of over a second read, so a file replaced on disk in between cannot make
    // the two stages judge different contents.
    check.totalLength = validateUpdateFile (path, tag, &check.version, check.table, &check.fileStatus, &check.problem,
                                            &check.bytes);
    check.valid = acceptedInForm (check.version, check.totalLength);

    // Without keys the signature verdict keeps its initial value and the form alone decides.
    if (check.valid && ! keys.empty())
    {
        const auto file = platform::readRegularFile (signaturePathFor (path), signature::fileLimit);
        if (file.status == platform::FileStatus::ok)
            check.signature = signature::verifySignature (
                check.bytes.data(), check.bytes.size(),
                std::string_view (reinterpret_cast<const char*> (file.bytes.data()), file.bytes.size()), keys);
        else
            check.signature = signature::refusedBecause (signatureFileProblem (file.status));
        check.valid = check.signature.verified();
    }

    // Only the bytes are dropped: version, status, problem and verdict stay, because
    // updateFileRefusalText builds its line from them.
    if (! check.valid)
        check.bytes.clear();
    return check;
}

std::string signatureRefusalText (const std::string& path, const signature::Verdict& verdict)
{
    return baseName (path) + ": " + signatureReason (path, verdict);
}

const char* fileStatusText (platform::FileStatus status)
{
    switch (status)
    {
        case platform::FileStatus::ok: return "";
        case platform::FileStatus::missing: return "not found";
        case platform::FileStatus::notReadable: return "not readable";
        case platform::FileStatus::notRegularFile: return "not a regular file";
        case platform::FileStatus::tooLarge: return "too large";
    }
    return "not readable";
}

std::string invalidReason (int version, int result, const UpdateFileProblem& problem)
{
    // An empty reason means that validation named no problem, and a section number of 0 or below
    // gives the reason without a section prefix.
    if (result == 0 && problem.reason[0] != 0)
        return (problem.section > 0 ? "section " + std::to_string (problem.section) + ": " : std::string())
               + problem.reason;
    if (version <= 0)
        return "the header version is not above 000";
    return "every section is empty";
}

std::string updateFileRefusalText (const std::string& path, const UpdateFileCheck& check)
{
    if (! check.readable())
        return path + ": " + fileStatusText (check.fileStatus);
    // This must come before invalidReason: a file refused for its signature has, say, version 102
    // and a positive length, which would fall through there to "every section is empty".
    if (check.refusedForSignature())
        return path + ": " + signatureReason (path, check.signature);
    return path + ": " + invalidReason (check.version, check.totalLength, check.problem);
}

} // namespace zeq
