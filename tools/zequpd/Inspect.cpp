// `zequpd inspect`: the update file checked as the updater checks it, and what it holds.
#include "FileCommands.h"

#include "ExitStatus.h"
#include "JsonText.h"
#include "UpdateFile.h"
#include "Zequpd.h"

#include <cstdio>
#include <ostream>

namespace zeq::tool
{

namespace
{
const char* stateName (signature::Verdict::State state)
{
    switch (state)
    {
        case signature::Verdict::State::verified: return "verified";
        case signature::Verdict::State::refused: return "refused";
        case signature::Verdict::State::notChecked: break;
    }
    return "not-checked";
}

/** The signature line(s) of the text report. */
void printSignature (std::ostream& out, const UpdateFileCheck& check, bool buildHasKeys)
{
    const auto& verdict = check.signature;
    if (! buildHasKeys)
        out << "signature: not checked, this build trusts no key\n";
    else if (verdict.state == signature::Verdict::State::notChecked)
        out << "signature: not checked, the file is invalid\n";
    else if (verdict.verified())
        out << "signature: verified, key " << verdict.keyId << "\n"
            << "trusted comment: " << verdict.trustedComment << "\n";
    else
        out << "signature: refused" << (verdict.keyId.empty() ? "" : ", key " + verdict.keyId) << ": " << verdict.reason
            << "\n";
}

nlohmann::json signatureJson (const UpdateFileCheck& check, bool buildHasKeys)
{
    const auto& verdict = check.signature;
    nlohmann::json doc { { "state", stateName (verdict.state) } };
    if (! buildHasKeys)
        doc["reason"] = "this build trusts no key";
    else if (verdict.state == signature::Verdict::State::notChecked)
        doc["reason"] = "the file is invalid";
    else if (! verdict.verified())
        doc["reason"] = verdict.reason;
    if (! verdict.keyId.empty())
        doc["key_id"] = verdict.keyId;
    if (verdict.verified())
        doc["trusted_comment"] = verdict.trustedComment;
    return doc;
}

/** A section's version as the text shows it: four hexadecimal digits. */
std::string sectionVersionText (std::uint16_t version)
{
    char text[8];
    std::snprintf (text, sizeof text, "%04X", static_cast<unsigned> (version));
    return text;
}

void printJson (std::ostream& out, const std::string& path, const UpdateFileCheck& check, bool buildHasKeys)
{
    const bool valid = check.valid;
    nlohmann::json doc;
    doc["file"] = path;
    doc["valid"] = valid;
    setVersion (doc, "version", check.version);
    doc["result"] = valid ? check.totalLength : 0;
    doc["sections"] = nlohmann::json::array();
    doc["signature"] = signatureJson (check, buildHasKeys);
    if (! valid)
        doc["problem"] = refusalReason (path, check);
    if (acceptedInForm (check.version, check.totalLength))
        for (int i = 0; i < upd::sectionCount; ++i)
            doc["sections"].push_back ({ { "version", sectionVersionText (check.table.sectionVersion[i]) },
                                         { "versionNumber", check.table.sectionVersion[i] },
                                         { "length", check.table.sectionLength[i] },
                                         { "crc", check.table.sectionCrc[i] },
                                         { "flag", check.table.sectionFlag[i] } });
    if (valid)
        setResult (doc, "valid", exitSuccess);
    else
        setResult (doc, "invalid-file", exitInvalidFile, refusalReason (path, check));
    out << jsonText (doc) << "\n";
}

void printText (std::ostream& out, const std::string& path, const UpdateFileCheck& check, bool buildHasKeys)
{
    const bool valid = check.valid;
    out << path << ": " << (valid ? "valid" : "invalid") << "\n";
    out << "version: " << versionText (check.version) << "\n";
    out << "result: " << (valid ? check.totalLength : 0) << "\n";
    printSignature (out, check, buildHasKeys);
    if (! valid)
        out << "problem: " << refusalReason (path, check) << "\n";
    // The table is shown for a file valid in form (UpdateFileCheck.h).
    if (acceptedInForm (check.version, check.totalLength))
    {
        const auto& table = check.table;
        out << "section  version  length      crc     flag\n";
        for (int i = 0; i < upd::sectionCount; ++i)
        {
            char line[80];
            std::snprintf (line, sizeof (line), "%-8d %s     %-11u 0x%04X  %d\n", i + 1,
                           sectionVersionText (table.sectionVersion[i]).c_str(),
                           static_cast<unsigned> (table.sectionLength[i]), static_cast<unsigned> (table.sectionCrc[i]),
                           static_cast<int> (table.sectionFlag[i]));
            out << line;
        }
    }
}
} // namespace

int runInspect (const InspectOptions& options, std::ostream& out, std::ostream& err,
                const std::vector<signature::PublicKey>& keys)
{
    const auto check = checkUpdateFile (options.file, keys);
    if (! check.readable())
    {
        const auto reason = "cannot read " + updateFileRefusalText (options.file, check);
        if (options.json)
        {
            nlohmann::json doc { { "file", options.file } };
            setResult (doc, "unreadable-file", exitFileNotAccessible, reason);
            out << jsonText (doc) << "\n";
        }
        err << "zequpd: " << reason << "\n";
        return exitFileNotAccessible;
    }

    if (options.json)
        printJson (out, options.file, check, ! keys.empty());
    else
        printText (out, options.file, check, ! keys.empty());
    return check.valid ? exitSuccess : exitInvalidFile;
}

} // namespace zeq::tool
