// `zequpd verify`: for release scripts, the update file must be valid and signed by a trusted key
// (the build's, or those named with --key).
#include "FileCommands.h"

#include "ExitStatus.h"
#include "JsonText.h"
#include "Usage.h"
#include "Zequpd.h"
#include "files/RegularFile.h"

#include <ostream>

namespace zeq::tool
{

namespace
{
/** How verify ended: printed as text (the verdict on out, a refusal on err) or as JSON. */
struct Verdict
{
    int exitStatus = exitSuccess;
    std::string status; ///< "verified", "not-verified", "unreadable-file"
    std::string reason; ///< when not verified
    std::string keyId, trustedComment;
};

int report (const VerifyOptions& options, const Verdict& verdict, std::ostream& out, std::ostream& err)
{
    if (options.json)
    {
        nlohmann::json doc { { "file", options.file }, { "verified", verdict.exitStatus == exitSuccess } };
        if (! verdict.keyId.empty())
        {
            doc["key_id"] = verdict.keyId;
            doc["trusted_comment"] = verdict.trustedComment;
        }
        setResult (doc, verdict.status, verdict.exitStatus, verdict.reason);
        out << jsonText (doc) << "\n";
    }
    else if (verdict.exitStatus == exitSuccess)
        out << options.file << ": verified, key " << verdict.keyId << ", trusted comment: " << verdict.trustedComment
            << "\n";
    if (verdict.exitStatus != exitSuccess)
        err << "zequpd: " << verdict.reason << "\n"
            << (verdict.exitStatus == exitUsage ? tryHelpText (Command::verify) : "");
    return verdict.exitStatus;
}

/** Reads the key files into keys; on a failure, the verdict that says why. */
bool readKeys (const std::vector<std::string>& files, std::vector<signature::PublicKey>& keys, Verdict& verdict)
{
    for (const auto& keyPath : files)
    {
        const auto file = platform::readRegularFile (keyPath, signature::fileLimit);
        if (file.status != platform::FileStatus::ok)
        {
            verdict = { exitFileNotAccessible, "unreadable-file",
                        "cannot read " + keyPath + ": " + fileStatusText (file.status) };
            return false;
        }
        signature::PublicKey key;
        const auto problem = signature::parsePublicKey (std::string (file.bytes.begin(), file.bytes.end()), key);
        if (! problem.empty())
        {
            // Not what --key takes: the command line names the wrong file.
            verdict = { exitUsage, "usage", keyPath + ": " + problem };
            return false;
        }
        keys.push_back (key);
    }
    return true;
}
} // namespace

int runVerify (const VerifyOptions& options, std::ostream& out, std::ostream& err,
               const std::vector<signature::PublicKey>& buildKeys)
{
    Verdict verdict;
    std::vector<signature::PublicKey> named;
    if (! readKeys (options.keyFiles, named, verdict))
        return report (options, verdict, out, err);

    const auto& keys = options.keyFiles.empty() ? buildKeys : named;
    if (keys.empty())
        return report (options,
                       { exitInvalidFile, "not-verified",
                         options.file + ": not verified: this build trusts no key (name one with --key)" },
                       out, err);

    const auto check = checkUpdateFile (options.file, keys);
    if (! check.readable())
        return report (
            options,
            { exitFileNotAccessible, "unreadable-file", "cannot read " + updateFileRefusalText (options.file, check) },
            out, err);
    if (! check.valid)
        return report (options,
                       { exitInvalidFile, "not-verified",
                         check.refusedForSignature()
                             ? refusalReason (options.file, check)
                             : options.file + ": not a valid update file: " + refusalReason (options.file, check) },
                       out, err);
    verdict = { exitSuccess, "verified", {}, check.signature.keyId, check.signature.trustedComment };
    return report (options, verdict, out, err);
}

} // namespace zeq::tool
