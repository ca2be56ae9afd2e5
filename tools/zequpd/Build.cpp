// `zequpd build`: an update file written from the firmware of its seven sections.
#include "FileCommands.h"

#include "ExitStatus.h"
#include "JsonText.h"
#include "UpdateFile.h"
#include "UpdateFileWriter.h"
#include "Usage.h"
#include "files/FileWriting.h"

#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

namespace zeq::tool
{

namespace
{
bool readWholeFile (const std::string& path, std::vector<std::uint8_t>& data)
{
    // The path is UTF-8 on every system (on Windows it is opened by its wide name).
    std::ifstream in (std::filesystem::u8path (path), std::ios::binary);
    if (! in)
        return false;
    data.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return ! in.bad();
}

/** "K=HHHH" (checked by the command table) into section K's version. */
void takeSectionVersion (const std::string& text, std::array<SectionSource, upd::sectionCount>& sections)
{
    std::uint16_t value = 0;
    for (std::size_t i = 2; i < text.size(); ++i)
        value = static_cast<std::uint16_t> (value * 16 + ConvertAsciiToHex (static_cast<unsigned char> (text[i])));
    sections[static_cast<std::size_t> (text[0] - '1')].version = value;
}

/** A build that did not write its file: the reason on err and, with --json, as JSON on out. */
int refuse (const BuildOptions& options, int status, const std::string& name, const std::string& reason,
            std::ostream& out, std::ostream& err)
{
    if (status == exitUsage)
        return reportUsageError (Command::build, reason, options.json, out, err);
    if (options.json)
    {
        nlohmann::json doc { { "file", options.output } };
        setResult (doc, name, status, reason);
        out << jsonText (doc) << "\n";
    }
    err << "zequpd: " << reason << "\n";
    return status;
}
} // namespace

int runBuild (const BuildOptions& options, std::ostream& out, std::ostream& err)
{
    std::array<SectionSource, upd::sectionCount> sections;
    for (const auto& text : options.sectionVersions)
        takeSectionVersion (text, sections);
    for (const auto& k : options.flags)
        sections[static_cast<std::size_t> (k[0] - '1')].flag = true;

    std::uint64_t total = 0;
    for (std::size_t k = 0; k < sections.size(); ++k)
    {
        const auto& input = options.sectionFiles[k];
        if (! readWholeFile (input, sections[k].data))
            return refuse (options, exitFileNotAccessible, "unreadable-file",
                           "cannot read section " + std::to_string (k + 1) + " data " + input, out, err);
        total += sections[k].data.size();
    }
    if (total == 0)
        return refuse (options, exitUsage, "usage", "all seven sections are empty: such a file is never valid", out,
                       err);
    if (total > static_cast<std::uint64_t> (INT_MAX))
        return refuse (options, exitUsage, "usage", "the sections hold more data than an update file can carry", out,
                       err);

    const auto image = buildUpdateImage (options.version, sections);
    const auto written = platform::writeWholeFile (options.output, image.data(), image.size());
    if (! written.ok)
        return refuse (options, exitFileNotAccessible, "unwritable-file",
                       "cannot write " + options.output + ": " + written.error, out, err);

    const int version = std::stoi (options.version);
    if (options.json)
    {
        nlohmann::json doc { { "file", options.output }, { "bytes", image.size() } };
        setVersion (doc, "version", version);
        setResult (doc, "written", exitSuccess);
        out << jsonText (doc) << "\n";
    }
    else
        out << options.output << ": " << image.size() << " bytes, version " << versionText (version) << "\n";
    return exitSuccess;
}

} // namespace zeq::tool
