#include "Zequpd.h"

#include "Help.h"

#include "UpdateFile.h"
#include "ProjectVersion.h"
#include "UpdateFileWriter.h"
#include "signature/TrustedKeys.h"

#include "JsonText.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <ostream>
#include <sstream>
#include <unistd.h>

namespace zeq::tool
{

std::string refusalReason (const std::string& path, const UpdateFileCheck& check)
{
    if (check.refusedForSignature())
        return signatureRefusalText (path, check.signature);
    return invalidReason (check.version, check.totalLength, check.problem);
}

bool isDeviceCommand (const std::vector<std::string>& args)
{
    return ! args.empty() && (args[0] == "devices" || args[0] == "flash");
}

namespace
{

    int usage (std::ostream& err, const std::string& reason)
    {
        err << "zequpd: " << reason << "\n" << usageText;
        return exitUsage;
    }

    //==============================================================================
    const char* stateName (signature::Verdict::State state)
    {
        switch (state)
        {
            case signature::Verdict::State::verified: return "verified";
            case signature::Verdict::State::refused:  return "refused";
            case signature::Verdict::State::notChecked: break;
        }
        return "not-checked";
    }

    /** The signature line(s) of inspect's text report. */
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
            out << "signature: refused" << (verdict.keyId.empty() ? "" : ", key " + verdict.keyId) << ": "
                << verdict.reason << "\n";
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

    int inspect (const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::vector<signature::PublicKey>& keys)
    {
        bool json = false;
        std::string path;

        for (const auto& arg : args)
        {
            if (arg == "--json")
                json = true;
            else if (arg == "--help" || arg == "-h")
            {
                out << inspectHelp;
                return exitValid;
            }
            else if (! arg.empty() && arg[0] == '-' && arg != "-")
                return usage (err, "unknown option " + arg);
            else if (path.empty())
                path = arg;
            else
                return usage (err, "inspect takes one file");
        }

        if (path.empty())
            return usage (err, "inspect needs a file");

        const auto check = checkUpdateFile (path, keys);

        if (! check.readable())
        {
            err << "zequpd: cannot read " << updateFileRefusalText (path, check) << "\n";
            return exitUsage;
        }

        // The updater's own rule (UpdateFileCheck.h); the table is shown for a file valid in form.
        const bool valid = check.valid;
        const bool formValid = acceptedInForm (check.version, check.totalLength);
        const auto& table = check.table;

        if (json)
        {
            nlohmann::json doc;
            doc["valid"] = valid;
            doc["version"] = check.version;
            doc["result"] = valid ? check.totalLength : 0;
            doc["sections"] = nlohmann::json::array();
            doc["signature"] = signatureJson (check, ! keys.empty());
            if (! valid)
                doc["problem"] = refusalReason (path, check);

            if (formValid)
                for (int i = 0; i < upd::sectionCount; ++i)
                    doc["sections"].push_back ({ { "version", table.sectionVersion[i] },
                                                 { "length", table.sectionLength[i] },
                                                 { "crc", table.sectionCrc[i] },
                                                 { "flag", table.sectionFlag[i] } });
            out << jsonText (doc) << "\n";
        }
        else
        {
            out << path << ": " << (valid ? "valid" : "invalid") << "\n";
            out << "version: " << versionText (check.version) << "\n";
            out << "result: " << (valid ? check.totalLength : 0) << "\n";
            printSignature (out, check, ! keys.empty());

            if (! valid)
                out << "problem: " << refusalReason (path, check) << "\n";
            if (formValid)
            {
                out << "section  version  length      crc     flag\n";
                for (int i = 0; i < upd::sectionCount; ++i)
                {
                    char line[80];
                    std::snprintf (line, sizeof (line), "%-8d %04X     %-11u 0x%04X  %d\n", i + 1,
                                   static_cast<unsigned> (table.sectionVersion[i]),
                                   static_cast<unsigned> (table.sectionLength[i]),
                                   static_cast<unsigned> (table.sectionCrc[i]),
                                   static_cast<int> (table.sectionFlag[i]));
                    out << line;
                }
            }
        }

        return valid ? exitValid : exitInvalid;
    }

    /** verify: for release scripts, the file must be valid and signed by a trusted key (the
        build's, or those named by --key). */
    int verify (const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::vector<signature::PublicKey>& buildKeys)
    {
        std::vector<signature::PublicKey> named;
        bool keysNamed = false;
        std::string path;

        for (std::size_t i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            if (arg == "--help" || arg == "-h")
            {
                out << verifyHelp;
                return exitValid;
            }
            if (arg == "--key")
            {
                if (i + 1 >= args.size())
                    return usage (err, "--key needs a minisign public key file");
                const auto& keyPath = args[++i];
                const auto file = platform::readRegularFile (keyPath, signature::fileLimit);
                if (file.status != platform::FileStatus::ok)
                {
                    err << "zequpd: cannot read " << keyPath << ": " << fileStatusText (file.status) << "\n";
                    return exitUsage;
                }
                signature::PublicKey key;
                const auto problem = signature::parsePublicKey (std::string (file.bytes.begin(), file.bytes.end()), key);
                if (! problem.empty())
                {
                    err << "zequpd: " << keyPath << ": " << problem << "\n";
                    return exitUsage;
                }
                named.push_back (key);
                keysNamed = true;
            }
            else if (! arg.empty() && arg[0] == '-' && arg != "-")
                return usage (err, "unknown option " + arg);
            else if (path.empty())
                path = arg;
            else
                return usage (err, "verify takes one file");
        }
        if (path.empty())
            return usage (err, "verify needs a file");

        const auto& keys = keysNamed ? named : buildKeys;
        if (keys.empty())
        {
            err << "zequpd: " << path << ": not verified: this build trusts no key (name one with --key)\n";
            return exitInvalid;
        }

        const auto check = checkUpdateFile (path, keys);
        if (! check.readable())
        {
            err << "zequpd: cannot read " << updateFileRefusalText (path, check) << "\n";
            return exitUsage;
        }
        if (! check.valid)
        {
            err << "zequpd: " << (check.refusedForSignature() ? refusalReason (path, check)
                                                             : path + ": not a valid update file: " + refusalReason (path, check))
                << "\n";
            return exitInvalid;
        }
        out << path << ": verified, key " << check.signature.keyId << ", trusted comment: "
            << check.signature.trustedComment << "\n";
        return exitValid;
    }

    //==============================================================================
    bool parseSectionNumber (const std::string& text, int& k)
    {
        if (text.size() != 1 || text[0] < '1' || text[0] > '7')
            return false;
        k = text[0] - '0';
        return true;
    }

    bool parseHex4 (const std::string& text, std::uint16_t& value)
    {
        if (text.size() != 4)
            return false;
        unsigned v = 0;
        for (char c : text)
        {
            if (! std::isxdigit (static_cast<unsigned char> (c)))
                return false;
            v = v * 16 + ConvertAsciiToHex (static_cast<unsigned char> (c));
        }
        value = static_cast<std::uint16_t> (v);
        return true;
    }

    bool readWholeFile (const std::string& path, std::vector<std::uint8_t>& data)
    {
        std::ifstream in (path, std::ios::binary);
        if (! in)
            return false;
        data.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
        return ! in.bad();
    }

    int build (const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
    {
        std::string versionDigits, outputPath;
        std::array<SectionSource, upd::sectionCount> sections;
        std::vector<std::string> inputs;

        for (std::size_t i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            auto value = [&] (std::string& v) -> bool
            {
                if (i + 1 >= args.size())
                    return false;
                v = args[++i];
                return true;
            };

            std::string v;
            if (arg == "--help" || arg == "-h")
            {
                out << buildHelp;
                return exitValid;
            }
            if (arg == "--version")
            {
                if (! value (versionDigits))
                    return usage (err, "--version needs three digits");
            }
            else if (arg == "-o" || arg == "--output")
            {
                if (! value (outputPath))
                    return usage (err, "-o needs a file name");
            }
            else if (arg == "--section-version")
            {
                int k = 0;
                std::uint16_t hex = 0;
                const auto eq = (value (v) ? v.find ('=') : std::string::npos);
                if (eq == std::string::npos || ! parseSectionNumber (v.substr (0, eq), k) || ! parseHex4 (v.substr (eq + 1), hex))
                    return usage (err, "--section-version takes K=HHHH with K from 1 to 7 and four hexadecimal digits");
                sections[static_cast<std::size_t> (k - 1)].version = hex;
            }
            else if (arg == "--flag")
            {
                int k = 0;
                if (! value (v) || ! parseSectionNumber (v, k))
                    return usage (err, "--flag takes a section number from 1 to 7");
                sections[static_cast<std::size_t> (k - 1)].flag = true;
            }
            else if (! arg.empty() && arg[0] == '-')
                return usage (err, "unknown option " + arg);
            else
                inputs.push_back (arg);
        }

        if (versionDigits.size() != 3 || versionDigits.find_first_not_of ("0123456789") != std::string::npos)
            return usage (err, "--version takes exactly three decimal digits, e.g. 123 for 1.23");
        if (versionDigits == "000")
            return usage (err, "--version 000 would make the file invalid");
        if (outputPath.empty())
            return usage (err, "build needs -o FILE");
        if (inputs.size() != static_cast<std::size_t> (upd::sectionCount))
            return usage (err, "build needs exactly seven section data files, got " + std::to_string (inputs.size()));

        std::uint64_t total = 0;
        for (int k = 0; k < upd::sectionCount; ++k)
        {
            auto& section = sections[static_cast<std::size_t> (k)];
            if (! readWholeFile (inputs[static_cast<std::size_t> (k)], section.data))
            {
                err << "zequpd: cannot read section " << k + 1 << " data " << inputs[static_cast<std::size_t> (k)] << "\n";
                return exitUsage;
            }
            total += section.data.size();
        }

        if (total == 0)
            return usage (err, "all seven sections are empty: such a file is never valid");
        if (total > static_cast<std::uint64_t> (INT_MAX))
            return usage (err, "the sections hold more data than an update file can carry");

        const auto image = buildUpdateImage (versionDigits, sections);

        // Write beside the target and rename, so a failure never leaves a partial file behind.
        std::string temp = outputPath + ".XXXXXX";
        std::vector<char> templ (temp.begin(), temp.end());
        templ.push_back (0);
        const int fd = ::mkstemp (templ.data());
        if (fd < 0)
        {
            err << "zequpd: cannot create " << outputPath << ": " << std::strerror (errno) << "\n";
            return exitUsage;
        }
        temp.assign (templ.data());

        bool ok = true;
        std::size_t written = 0;
        while (ok && written < image.size())
        {
            const auto n = ::write (fd, image.data() + written, image.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
                written += static_cast<std::size_t> (n);
        }
        ok = (::fsync (fd) == 0) && ok;
        ok = (::close (fd) == 0) && ok;
        ok = ok && ::fchmodat (AT_FDCWD, temp.c_str(), 0644, 0) == 0;
        ok = ok && std::rename (temp.c_str(), outputPath.c_str()) == 0;

        if (! ok)
        {
            const int error = errno;
            std::remove (temp.c_str());
            err << "zequpd: cannot write " << outputPath << ": " << std::strerror (error) << "\n";
            return exitUsage;
        }

        out << outputPath << ": " << image.size() << " bytes, version " << versionText (std::stoi (versionDigits)) << "\n";
        return exitValid;
    }
}

int runZequpd (const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return runZequpd (args, out, err, signature::trustedKeys());
}

int runZequpd (const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::vector<signature::PublicKey>& keys)
{
    if (args.empty())
        return usage (err, "no command");

    const std::vector<std::string> rest (args.begin() + 1, args.end());

    if (args[0] == "inspect")
        return inspect (rest, out, err, keys);
    if (args[0] == "verify")
        return verify (rest, out, err, keys);
    if (args[0] == "build")
        return build (rest, out, err);
    if (args[0] == "--version" || args[0] == "-V")
    {
        out << "zequpd " << projectVersion << "\n";
        return 0;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        out << programHelp();
        return exitValid;
    }

    return usage (err, "unknown command " + args[0]);
}

} // namespace zeq::tool
