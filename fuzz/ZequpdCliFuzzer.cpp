// Fuzz target: arbitrary bytes as a file handed to `zequpd inspect` and `zequpd inspect --json`,
// the whole path: the file is written, read back, validated and reported.
//
// Checked for every input: both runs end with status 0 (valid) or 3 (invalid), never 9 (the file
// is readable); they agree with each other and with validating the same bytes in memory; the JSON
// output is one well-formed object whose fields tell the same; the text output names the verdict
// on its first line.
#include "FuzzCheck.h"
#include "UpdateFile.h"
#include "Version.h"
#include "Zequpd.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
/** One scratch file per process, in memory-backed /dev/shm when there is one; removed at exit.
    The path is never destroyed, so the exit handler can still use it. */
const std::string& scratchPath()
{
    static const std::string* const path = [] {
        const char* tmp = std::getenv ("TMPDIR");
        const std::string dir = access ("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp != nullptr ? tmp : "/tmp");
        auto* p = new std::string (dir + "/zeq-fuzz-inspect-" + std::to_string (getpid()) + ".upd");
        std::atexit ([] { std::remove (scratchPath().c_str()); });
        return p;
    }();
    return *path;
}

bool writeFile (const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite (data, 1, size, f) == size;
    return std::fclose (f) == 0 && ok;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string& path = scratchPath();
    if (! writeFile (path, data, size))
        std::abort(); // the scratch folder must be writable

    std::ostringstream textOut, textErr, jsonOut, jsonErr;
    const int textStatus = zeq::tool::runZequpd ({ "inspect", path }, textOut, textErr);
    const int jsonStatus = zeq::tool::runZequpd ({ "inspect", "--json", path }, jsonOut, jsonErr);

    ZEQ_FUZZ_CHECK (textStatus == zeq::tool::exitSuccess || textStatus == zeq::tool::exitInvalidFile);
    ZEQ_FUZZ_CHECK (jsonStatus == textStatus);
    ZEQ_FUZZ_CHECK (textErr.str().empty() && jsonErr.str().empty());

    // The same bytes validated in memory, by the updater's rule.
    zeq::SectionTable table;
    int version = -1;
    const int result = zeq::validateUpdateImage (
        data, size, reinterpret_cast<const unsigned char*> (zeq::upd::modelTag), &version, table);
    const bool valid = version > 0 && result > 0;
    ZEQ_FUZZ_CHECK ((textStatus == zeq::tool::exitSuccess) == valid);

    const auto firstLine = textOut.str().substr (0, textOut.str().find ('\n'));
    ZEQ_FUZZ_CHECK (firstLine == path + (valid ? ": valid" : ": invalid"));

    const auto doc = nlohmann::json::parse (jsonOut.str(), nullptr, false);
    ZEQ_FUZZ_CHECK (doc.is_object());
    ZEQ_FUZZ_CHECK (doc.at ("valid").get<bool>() == valid);
    ZEQ_FUZZ_CHECK (doc.at ("versionNumber").get<int>() == version);
    ZEQ_FUZZ_CHECK (doc.at ("version").get<std::string>() == zeq::versionText (version));
    ZEQ_FUZZ_CHECK (doc.at ("exit").get<int>() == textStatus);
    ZEQ_FUZZ_CHECK (doc.at ("result").get<int>() == (valid ? result : 0));
    ZEQ_FUZZ_CHECK (doc.at ("sections").size() == (valid ? 7u : 0u));
    if (valid)
        for (int i = 0; i < zeq::upd::sectionCount; ++i)
        {
            const auto& s = doc["sections"][static_cast<std::size_t> (i)];
            ZEQ_FUZZ_CHECK (s.at ("length").get<std::uint32_t>() == table.sectionLength[i]);
            ZEQ_FUZZ_CHECK (s.at ("crc").get<std::uint16_t>() == table.sectionCrc[i]);
            ZEQ_FUZZ_CHECK (s.at ("versionNumber").get<std::uint16_t>() == table.sectionVersion[i]);
            ZEQ_FUZZ_CHECK (s.at ("flag").get<int>() == table.sectionFlag[i]);
        }
    return 0;
}
