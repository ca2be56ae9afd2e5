/*
 * Runs the zequpd command line inside the test process through tool::runZequpd and checks its exit
 * status, standard output and standard error. Most tests take a scratch directory from the
 * fixture, write section data or a whole image made by buildUpdateImage into it, then pass those
 * paths as arguments. JSON output is parsed and compared by field, text output by substring or
 * prefix. Status 0 is success, 2 a usage error, 3 a file judged invalid or not verified, and 9 a
 * file that cannot be read or written. The tests share no state beyond the process itself, such as
 * its current directory.
 */
#include "CommandTable.h"
#include "Zequpd.h"
#include "TestSigningKey.h"
#include "UpdateFile.h"
#include "UpdateFileWriter.h"
#include "Version.h"
#include "native/posix_GuardedFifo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace zeq;

namespace
{
// What one run leaves behind, with the two streams kept apart so that a test can require one of
// them to be empty.
struct Run
{
    int status;
    std::string out, err;
};

// Captures both streams in memory. It passes no key list, so runZequpd falls back on its default;
// the signature test uses its own lambda to choose the keys.
Run zequpd (std::vector<std::string> args)
{
    std::ostringstream out, err;
    const int status = tool::runZequpd (args, out, err);
    return { status, out.str(), err.str() };
}

// Gives each test its own directory, made before the body runs and removed with all its content
// afterwards, so tests need not delete the files they create.
class ZequpdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time apart, and the test name
        // keeps the tests of one process apart.
        dir = fs::temp_directory_path()
              / ("zequpd-test-" + std::to_string (::getpid()) + "-"
                 + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a directory left by a run that never reached TearDown could
        // bear the same name; its old files would upset the checks that nothing was left behind.
        fs::remove_all (dir);
        fs::create_directories (dir);
    }

    void TearDown() override { fs::remove_all (dir); }

    // Returns the full path, ready to be used as a command line argument. An existing file of that
    // name is replaced, and an empty vector gives an empty file.
    std::string write (const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const auto path = (dir / name).string();
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before the path is returned.
        std::ofstream (path, std::ios::binary)
            .write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
        return path;
    }

    // Writes one file per length, named s1.bin onwards, and returns the paths in section order. A
    // length of 0 still yields a file, because build wants seven names even for empty sections.
    std::vector<std::string> sectionFiles (const std::vector<std::size_t>& lengths)
    {
        std::vector<std::string> paths;
        for (std::size_t k = 0; k < lengths.size(); ++k)
        {
            // The pattern depends on the section as well as the position, so swapped or shifted
            // sections show up. The cast keeps the low 8 bits: for k = 4 and i = 20, 20 * 13 + 4 =
            // 264 is stored as 8.
            std::vector<std::uint8_t> data (lengths[k]);
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<std::uint8_t> (i * 13 + k);
            paths.push_back (write ("s" + std::to_string (k + 1) + ".bin", data));
        }
        return paths;
    }

    static std::vector<std::uint8_t> read (const std::string& path)
    {
        // Stream buffer iterators take every byte as it is, where formatted reading would skip
        // whitespace. A file that cannot be opened gives an empty vector, not an error.
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    fs::path dir;
};
} // namespace

TEST_F (ZequpdTest, BuildThenInspectJsonRoundTrip)
{
    // The lengths mix an empty section, a single byte, 1024 and one byte more, and 70000, which
    // does not fit in 16 bits.
    const auto inputs = sectionFiles ({ 1024, 0, 1025, 5, 70000, 1, 2048 });
    const auto output = (dir / "ZEQ470UP.upd").string();

    // Sections are numbered from 1 here and indexed from 0 in the JSON: flags 1 and 7 appear at
    // indexes 0 and 6. The mixed-case 1a2B must come back as 1A2B.
    std::vector<std::string> args { "build",  "--version", "123", "-o",     output, "--section-version",
                                    "1=1a2B", "--flag",    "1",   "--flag", "7" };
    args.insert (args.end(), inputs.begin(), inputs.end());
    const auto built = zequpd (args);
    // ASSERT, not EXPECT: without a built file the rest of the test would have nothing to inspect.
    ASSERT_EQ (built.status, 0) << built.err;

    const auto inspected = zequpd ({ "inspect", "--json", output });
    ASSERT_EQ (inspected.status, 0) << inspected.err;
    const auto doc = nlohmann::json::parse (inspected.out);

    EXPECT_EQ (doc["valid"], true);
    // Versions as the text shows them, the number beside.
    EXPECT_EQ (doc["version"], "1.23");
    EXPECT_EQ (doc["versionNumber"], 123);
    EXPECT_EQ (doc["status"], "valid");
    EXPECT_EQ (doc["exit"], 0);
    // For a valid file the result is the sum of the section lengths, here 74103 bytes.
    EXPECT_EQ (doc["result"], 1024 + 0 + 1025 + 5 + 70000 + 1 + 2048);
    ASSERT_EQ (doc["sections"].size(), 7u);
    EXPECT_EQ (doc["sections"][0]["version"], "1A2B");
    EXPECT_EQ (doc["sections"][0]["versionNumber"], 0x1A2B);
    EXPECT_EQ (doc["sections"][0]["flag"], 1);
    // Section 2 was not named by a --flag option, so its flag stays 0.
    EXPECT_EQ (doc["sections"][1]["flag"], 0);
    EXPECT_EQ (doc["sections"][6]["flag"], 1);
    EXPECT_EQ (doc["sections"][4]["length"], 70000);

    const auto section5 = read (inputs[4]);
    // The expected checksum is computed from the input file, not from the built image, so it also
    // shows that the data entered the image unchanged.
    EXPECT_EQ (doc["sections"][4]["crc"], calcCRC (section5.data(), static_cast<long> (section5.size())));

    const auto text = zequpd ({ "inspect", output });
    EXPECT_EQ (text.status, 0);
    EXPECT_NE (text.out.find ("version: 1.23"), std::string::npos) << text.out;
    EXPECT_NE (text.out.find ("1A2B"), std::string::npos) << text.out;

    // build --json says what it wrote, the version as inspect shows it.
    std::vector<std::string> again { "build", "--json", "--version=124", "--output=" + output };
    again.insert (again.end(), inputs.begin(), inputs.end());
    // The output still exists from the first build, so this run also covers replacing a file. Its
    // size is read afterwards and therefore belongs to the new one.
    const auto rebuilt = zequpd (again);
    ASSERT_EQ (rebuilt.status, 0) << rebuilt.err;
    const auto written = nlohmann::json::parse (rebuilt.out);
    EXPECT_EQ (written["status"], "written");
    EXPECT_EQ (written["version"], "1.24");
    EXPECT_EQ (written["versionNumber"], 124);
    EXPECT_EQ (written["bytes"], fs::file_size (output));
}

TEST_F (ZequpdTest, InspectJsonOnInvalidFiles)
{
    // Sections left untouched have no data, so three bytes in the first are enough to make an
    // image that is not entirely empty.
    std::array<SectionSource, upd::sectionCount> sections;
    sections[0].data = { 1, 2, 3 };
    auto good = buildUpdateImage ("042", sections);

    auto badCrc = good;
    // XOR with 1 changes the byte whatever its value, so the data no longer matches its checksum
    // while the version stays readable.
    badCrc[upd::firstDataOffset] ^= 1;
    auto zeroVersion = good;
    // Overwrites the three version characters in place, without the literal's terminating null,
    // which would spill into the next byte.
    std::copy_n ("000", 3, zeroVersion.begin() + upd::versionOffset);

    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // The versionNumber expected in the JSON. A file refused for another reason still reports
        // the version found in it, 42 even when cut to 36 bytes; -1 means there was none to read,
        // as in the empty file.
        int version;
    } cases[] = {
        { "bad-crc", badCrc, 42 },
        { "version-000", zeroVersion, 0 },
        { "empty", {}, -1 },
        { "header-only", std::vector<std::uint8_t> (good.begin(), good.begin() + 36), 42 },
        { "all-empty-sections", buildUpdateImage ("042", {}), 42 },
    };

    for (const auto& c : cases)
    {
        // The JSON object is written to standard output even when the status is 3, so a caller can
        // parse the reason for the refusal.
        const auto run = zequpd ({ "inspect", "--json", write (c.name, c.bytes) });
        EXPECT_EQ (run.status, 3) << c.name;
        const auto doc = nlohmann::json::parse (run.out);
        EXPECT_EQ (doc["valid"], false) << c.name;
        EXPECT_EQ (doc["status"], "invalid-file") << c.name;
        EXPECT_EQ (doc["exit"], 3) << c.name;
        // The same explanation appears under both names, and the two must not drift apart.
        EXPECT_EQ (doc["reason"], doc["problem"]) << c.name;
        EXPECT_EQ (doc["versionNumber"], c.version) << c.name;
        EXPECT_EQ (doc["version"], versionText (c.version)) << c.name;
        // A refused file reports no length and no sections, not even those that could have been
        // read before the problem was met.
        EXPECT_EQ (doc["result"], 0) << c.name;
        EXPECT_TRUE (doc["sections"].empty()) << c.name;
    }
}

// A usage error is one line and where to read more, with status 2; a file that cannot be read or
// written is status 9. Neither leaves a file behind.
TEST_F (ZequpdTest, UsageErrorsExitWithTwoAndFilesThatCannotBeReadOrWrittenWithNine)
{
    // Seven readable, non-empty files, so that a case fails for the mistake it names and not for
    // its section data.
    const auto inputs = sectionFiles ({ 10, 10, 10, 10, 10, 10, 10 });
    // Never created. The inspect cases that pass it and expect 2 thus show that arguments are
    // checked before a file is opened; otherwise the status would be 9.
    const auto out = (dir / "out.upd").string();
    // Takes the arguments by value and returns them with the seven inputs appended, so each table
    // row gets a list of its own.
    auto withInputs = [&] (std::vector<std::string> args) {
        args.insert (args.end(), inputs.begin(), inputs.end());
        return args;
    };

    const struct
    {
        std::vector<std::string> args;
        int status;
        // A fragment looked for anywhere in standard error, so a row may give just the telling
        // part of a message.
        std::string says;
    } cases[] = {
        { {}, 2, "no command" },
        { { "frobnicate" }, 2, "unknown command frobnicate" },
        { { "inspect" }, 2, "inspect needs one update file" },
        { { "inspect", out, out }, 2, "inspect takes one update file, not 2" },
        { { "inspect", "--bogus", out }, 2, "unknown option --bogus" },
        { { "inspect", "--json=yes", out }, 2, "--json takes no value" },
        { withInputs ({ "build", "-o", out }), 2, "build needs --version NNN" },
        { withInputs ({ "build", "--version", "12", "-o", out }), 2, "--version takes three decimal digits" },
        { withInputs ({ "build", "--version", "1x3", "-o", out }), 2, "--version takes three decimal digits" },
        { withInputs ({ "build", "--version", "000", "-o", out }), 2,
          "--version takes three decimal digits other than 000" },
        { withInputs ({ "build", "--version", "123" }), 2, "build needs -o FILE" },
        { withInputs ({ "build", "--version", "123", "-o" }), 2,
          "build takes seven section data files, not 6" }, // -o takes the first
        { withInputs ({ "build", "--version", "123", "--output=", out }), 2,
          "--output takes the name of the file to write" },
        { withInputs ({ "build", "--version", "123", "-o", out, "--flag", "8" }), 2,
          "--flag takes a section number from 1 to 7" },
        { withInputs ({ "build", "--version", "123", "-o", out, "--section-version", "2=12G4" }), 2,
          "--section-version takes K=HHHH" },
        { withInputs ({ "build", "--version", "123", "-o", out, "--section-version", "2" }), 2,
          "--section-version takes K=HHHH" },
        { { "build", "--version", "123", "-o", out, inputs[0] }, 2, "build takes seven section data files, not 1" },
        { { "help", "frobnicate" }, 2, "unknown command frobnicate" },
        { { "inspect", (dir / "missing.upd").string() },
          9,
          "cannot read " + (dir / "missing.upd").string() + ": not found" },
        { { "inspect", dir.string() }, 9, "not a regular file" }, // a folder
        { { "build", "--version", "123", "-o", out, inputs[0], inputs[1], inputs[2], inputs[3], inputs[4], inputs[5],
            (dir / "missing.bin").string() },
          9,
          "cannot read section 7 data" },
        { withInputs ({ "build", "--version", "123", "-o", (dir / "no-such-dir" / "x.upd").string() }), 9,
          "cannot write " + (dir / "no-such-dir" / "x.upd").string() + ": No such file or directory" },
    };

    for (const auto& c : cases)
    {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        // Names the failing command line in the failure message, since all rows share the same
        // checks.
        SCOPED_TRACE (joined);
        const auto run = zequpd (c.args);
        EXPECT_EQ (run.status, c.status);
        // Without --json a failure writes nothing to standard output, so a script reading it never
        // takes an error for a result.
        EXPECT_EQ (run.out, "");
        // rfind with position 0 can match at the start alone, which makes this a test for the
        // prefix.
        EXPECT_EQ (run.err.rfind ("zequpd: ", 0), 0u) << run.err;
        EXPECT_NE (run.err.find (c.says), std::string::npos) << run.err;
        const auto lines = std::count (run.err.begin(), run.err.end(), '\n');
        if (c.status == 2)
        {
            // The reason, then where to read more: not the whole synopsis.
            const std::string command = c.args.empty() || c.args[0] == "frobnicate" || c.args[0] == "help"
                                            ? ""
                                            : c.args[0] + " ";
            // Everything after the first newline must be exactly the hint. It names the command
            // when one was recognised, as in 'zequpd inspect --help'; with no command, an unknown
            // one or help, it is 'zequpd --help'.
            EXPECT_EQ (lines, 2);
            EXPECT_EQ (run.err.substr (run.err.find ('\n') + 1),
                       "Try 'zequpd " + command + "--help' for more information.\n");
        }
        else
            EXPECT_EQ (lines, 1);
    }

    EXPECT_FALSE (fs::exists (out)) << "a refused build left a file";
    // Matches names in which something follows the .upd extension, as in out.upd.tmp; finished
    // update files, ending in .upd, do not match.
    for (const auto& entry : fs::directory_iterator (dir))
        EXPECT_EQ (entry.path().string().find (".upd."), std::string::npos) << "temporary left: " << entry.path();
}

// GNU's conventions: --option=value as --option value, "--" ends the options, -h as --help; with
// --json a usage error comes as JSON too.
TEST_F (ZequpdTest, OptionsFollowGnuConventions)
{
    const auto inputs = sectionFiles ({ 10, 0, 0, 0, 0, 0, 3 });
    const auto dashed = (dir / "-first.upd").string();
    // Each option is joined to its value by an equals sign. In --section-version=2=00A0 the split
    // is at the first one, which leaves 2=00A0 as the value.
    std::vector<std::string> args { "build", "--version=123", "--output=" + dashed, "--section-version=2=00A0",
                                    "--flag=7" };
    args.insert (args.end(), inputs.begin(), inputs.end());
    ASSERT_EQ (zequpd (args).status, 0);

    // A file whose name begins with "-", after "--", from within the folder.
    const auto cwd = fs::current_path();
    // The file must be named by its bare name, because a full path would begin with a slash and
    // never look like an option.
    fs::current_path (dir);
    const auto afterEnd = zequpd ({ "inspect", "--json", "--", "-first.upd" });
    const auto asOption = zequpd ({ "inspect", "-first.upd" });
    // The current directory belongs to the whole process, so it is restored before the first
    // ASSERT, which could leave the test early and affect later ones.
    fs::current_path (cwd);
    ASSERT_EQ (afterEnd.status, 0) << afterEnd.err;
    const auto doc = nlohmann::json::parse (afterEnd.out);
    EXPECT_EQ (doc["sections"][1]["versionNumber"], 0xA0);
    EXPECT_EQ (doc["sections"][6]["flag"], 1);
    EXPECT_EQ (asOption.status, 2) << "without --, -first.upd is an option";

    for (const auto& command : { "inspect", "verify", "build", "help" })
        EXPECT_EQ (zequpd ({ command, "-h" }).out, zequpd ({ command, "--help" }).out) << command;
    EXPECT_EQ (zequpd ({ "-h" }).out, zequpd ({ "--help" }).out);

    const struct
    {
        std::vector<std::string> args;
        // The complete reason, unlike the fragments in the usage table: it must equal the JSON
        // field and also make up the whole first line of standard error.
        std::string reason;
    } jsonCases[] = {
        { { "inspect", "--json", "--bogus", dashed }, "unknown option --bogus" },
        { { "inspect", "--json" }, "inspect needs one update file" },
        { { "verify", "--json", "--key" }, "--key takes a minisign public key file" },
        { { "build", "--json", "--version", "12" },
          "--version takes three decimal digits other than 000, e.g. 123 for 1.23" },
    };
    for (const auto& c : jsonCases)
    {
        SCOPED_TRACE (c.reason);
        const auto run = zequpd (c.args);
        EXPECT_EQ (run.status, 2);
        const auto error = nlohmann::json::parse (run.out);
        // Compares the whole object, so an additional field fails the test as much as a wrong one.
        EXPECT_EQ (error, (nlohmann::json { { "status", "usage" }, { "exit", 2 }, { "reason", c.reason } }));
        EXPECT_EQ (run.err.rfind ("zequpd: " + c.reason + "\n", 0), 0u) << run.err;
    }
    const auto unreadable = zequpd ({ "inspect", "--json", (dir / "missing.upd").string() });
    EXPECT_EQ (unreadable.status, 9);
    EXPECT_EQ (nlohmann::json::parse (unreadable.out)["status"], "unreadable-file");
}

// The version the program reports is the project's own, as the build system states it, with the
// copyright and the licence as GNU programs give them.
TEST (ZequpdVersion, IsTheProjectVersionWithTheCopyrightAndLicence)
{
    for (const char* flag : { "--version", "-V" })
    {
        const auto run = zequpd ({ flag });
        EXPECT_EQ (run.status, 0);
        // Takes the first line with its newline. If there were none, npos + 1 would wrap to 0 and
        // the empty string would fail the comparison.
        EXPECT_EQ (run.out.substr (0, run.out.find ('\n') + 1), std::string ("zequpd ") + ZEQ_EXPECTED_VERSION + "\n");
        EXPECT_NE (run.out.find ("\nCopyright (C) 20"), std::string::npos) << run.out;
        EXPECT_NE (run.out.find ("\nLicense GPLv3: GNU GPL version 3 <https://www.gnu.org/licenses/gpl-3.0.html>.\n"),
                   std::string::npos)
            << run.out;
    }
}

// Every help fits 80 columns; `COMMAND --help` and `help COMMAND` show the command's own help; the
// program's help (which the manual page is made from) holds every command's usage line and every
// option the table declares, and the exit statuses' table.
TEST (ZequpdHelp, EachCommandHasItsOwnHelpAndTheProgramHelpHoldsThemAll)
{
    // The loops below follow the program's own table, so a command or option added there is
    // checked without a change here.
    const tool::CommandTable table;
    const auto program = zequpd ({ "--help" });
    EXPECT_EQ (program.status, 0);
    EXPECT_EQ (program.out, zequpd ({ "help" }).out);
    EXPECT_EQ (program.out.rfind ("Usage: zequpd inspect [OPTION]... FILE\n", 0), 0u) << program.out;

    // Collects the program's help and each command's own for the width check at the end.
    std::vector<std::string> helps { program.out };
    for (const auto& command : table.commands())
    {
        SCOPED_TRACE (command.name);
        const auto own = zequpd ({ command.name, "--help" });
        const auto asked = zequpd ({ "help", command.name });
        EXPECT_EQ (own.status, 0);
        EXPECT_EQ (asked.status, 0);
        EXPECT_EQ (own.out, asked.out);
        EXPECT_EQ (own.out.rfind ("Usage: " + command.usage() + "\n", 0), 0u) << own.out;
        EXPECT_NE (own.out.find ("\nExit status:\n  0    "), std::string::npos) << own.out;
        EXPECT_NE (program.out.find ("\n" + command.usage() + ":\n"), std::string::npos);
        for (const auto& option : command.options)
            for (const auto* help : { &own.out, &program.out })
                EXPECT_NE (help->find ("  " + option.names.front()), std::string::npos) << option.names.front();
        helps.push_back (own.out);
    }
    // The space after the number keeps a status from matching a longer one that begins with the
    // same digit.
    for (const auto& row : tool::exitStatusTable())
        EXPECT_NE (program.out.find ("\n  " + std::to_string (row.status) + " "), std::string::npos) << row.status;

    for (const auto& help : helps)
    {
        std::istringstream lines (help);
        // getline removes the newline, so the limit applies to the text alone. size() counts
        // bytes, so a character outside ASCII would count more than once.
        for (std::string line; std::getline (lines, line);)
            EXPECT_LE (line.size(), 80u) << line;
    }
}

TEST_F (ZequpdTest, AllEmptySectionsAreRefused)
{
    std::vector<std::string> args { "build", "--version", "123", "-o", (dir / "o.upd").string() };
    const auto inputs = sectionFiles ({ 0, 0, 0, 0, 0, 0, 0 });
    args.insert (args.end(), inputs.begin(), inputs.end());
    // Seven files are given, so the count is right and the refusal is for their content. build
    // reports it as a usage error, 2, whereas inspect gives 3 for an image of empty sections.
    EXPECT_EQ (zequpd (args).status, 2);
    EXPECT_FALSE (fs::exists (dir / "o.upd"));
}

// inspect and verify on signatures: a build without keys says it checks none; with keys (old and
// new, as while a vendor rotates) both keys' signatures verify and anything else is refused, in
// the text, in the JSON and by verify's status.
TEST_F (ZequpdTest, SignatureStateInInspectAndVerify)
{
    const tooltest::TestSigningKey oldKey (dir.string(), "old"), newKey (dir.string(), "new"),
        otherKey (dir.string(), "other");
    // otherKey is left out on purpose of the checks: its signature is well made, but by a key not
    // on the list.
    const std::vector<signature::PublicKey> keys { oldKey.key, newKey.key };
    std::array<SectionSource, upd::sectionCount> sections;
    sections[1].data.assign (500, 7);
    // All four files hold this same image, so differences between their verdicts can come from the
    // signatures alone.
    const auto image = buildUpdateImage ("123", sections);
    const auto signedByOld = write ("old.upd", image);
    oldKey.sign (signedByOld, "ZEQ-470 firmware 1.23");
    const auto signedByNew = write ("new.upd", image);
    newKey.sign (signedByNew, "ZEQ-470 firmware 1.23 (new key)");
    const auto signedByOther = write ("other.upd", image);
    otherKey.sign (signedByOther);
    const auto unsignedFile = write ("unsigned.upd", image);

    // Unlike the helper above, passes the key list explicitly, with {} standing for a build that
    // has no keys.
    auto run = [] (std::vector<std::string> args, const std::vector<signature::PublicKey>& with) {
        std::ostringstream out, err;
        const int status = tool::runZequpd (args, out, err, with);
        // The leading :: is needed because the test body is a member of a class derived from
        // testing::Test, whose own Run would be found first.
        return ::Run { status, out.str(), err.str() };
    };

    // No keys: valid, and says so.
    auto noKeys = run ({ "inspect", signedByOther }, {});
    // With no keys inspect accepts even a file signed by an unlisted key, since it checks the
    // format alone; verify fails with 3, as it can confirm nothing.
    EXPECT_EQ (noKeys.status, 0);
    EXPECT_NE (noKeys.out.find ("\nsignature: not checked, this build trusts no key\n"), std::string::npos)
        << noKeys.out;
    auto doc = nlohmann::json::parse (run ({ "inspect", "--json", unsignedFile }, {}).out);
    EXPECT_EQ (doc["valid"], true);
    EXPECT_EQ (doc["signature"]["state"], "not-checked");
    noKeys = run ({ "verify", signedByOld }, {});
    EXPECT_EQ (noKeys.status, 3);
    EXPECT_NE (noKeys.err.find ("this build trusts no key"), std::string::npos) << noKeys.err;

    const struct
    {
        std::string file;
        int status;
        const char* says;
    } cases[] = {
        { signedByOld, 0, "verified, key " },
        { signedByNew, 0, "trusted comment: ZEQ-470 firmware 1.23 (new key)" },
        { signedByOther, 3, "which is not among the trusted keys" },
        { unsignedFile, 3,
          "unsigned.upd: no signature from a trusted key (unsigned.upd.minisig: missing or unreadable)" },
    };
    // Puts each file through inspect and verify, as text and as JSON, and requires the same
    // verdict from all four.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto text = run ({ "inspect", c.file }, keys);
        EXPECT_EQ (text.status, c.status);
        EXPECT_NE (text.out.find (c.says), std::string::npos) << text.out;
        doc = nlohmann::json::parse (run ({ "inspect", "--json", c.file }, keys).out);
        EXPECT_EQ (doc["valid"], c.status == 0);
        EXPECT_EQ (doc["signature"]["state"], c.status == 0 ? "verified" : "refused");
        // The image holds 500 bytes of data, but a refused signature brings the result down to 0,
        // as for a damaged file.
        EXPECT_EQ (doc["result"], c.status == 0 ? 500 : 0);
        const auto verified = run ({ "verify", c.file }, keys);
        EXPECT_EQ (verified.status, c.status);
        // The streams are joined because verify may give its message on either, depending on the
        // verdict.
        EXPECT_NE ((verified.out + verified.err).find (c.says), std::string::npos) << verified.out << verified.err;
        // verify --json: the same verdict as one object.
        const auto json = run ({ "verify", "--json", c.file }, keys);
        EXPECT_EQ (json.status, c.status);
        doc = nlohmann::json::parse (json.out);
        EXPECT_EQ (doc["verified"], c.status == 0);
        EXPECT_EQ (doc["exit"], c.status);
        EXPECT_EQ (doc["status"], c.status == 0 ? "verified" : "not-verified");
        if (c.status == 0)
        {
            EXPECT_NE (doc["trusted_comment"].get<std::string>().find ("ZEQ-470 firmware 1.23"), std::string::npos);
        }
        else
        {
            EXPECT_NE (doc["reason"].get<std::string>().find (c.says), std::string::npos) << doc;
        }
    }
    doc = nlohmann::json::parse (run ({ "inspect", "--json", signedByOld }, keys).out);
    EXPECT_EQ (doc["signature"]["key_id"], signature::keyIdText (oldKey.key.id));
    EXPECT_EQ (doc["signature"]["trusted_comment"], "ZEQ-470 firmware 1.23");

    // verify --key: the keys named instead of the build's.
    EXPECT_EQ (run ({ "verify", "--key", otherKey.publicFile, signedByOther }, {}).status, 0);
    // The old key is in the list passed in, yet its signature is refused: --key replaces that list
    // and does not add to it.
    EXPECT_EQ (run ({ "verify", "--key", otherKey.publicFile, signedByOld }, keys).status, 3);
    // A readable file that holds no key is a wrong argument, 2; the missing update file on the
    // next line is a reading failure, 9.
    EXPECT_EQ (run ({ "verify", "--key", signedByOld, signedByOld }, keys).status, 2) << "not a key file";
    EXPECT_EQ (run ({ "verify", "--key", oldKey.publicFile, (dir / "missing.upd").string() }, {}).status, 9);
    const auto help = run ({ "verify", "--help" }, {});
    EXPECT_EQ (help.status, 0);
    EXPECT_NE (help.out.find ("Exit status:"), std::string::npos) << help.out;
}

// The update file and key files are read only when they are regular files, and key files no
// further than a minisign file's limit: a FIFO is not waited on and /dev/zero is not read.
TEST_F (ZequpdTest, FilesThatAreNoRegularFilesOrTooLargeAreRefusedWithTheReason)
{
    // Opening a FIFO for reading normally blocks until a writer appears, so a program that did not
    // check the file type first could hang here.
    const zeq::testing::GuardedFifo fifo ((dir / "fifo").string());
    const auto key = (dir / "key.pub").string();
    // A well-formed key, so that the case pairing it with the FIFO fails on the update file and
    // not on the key.
    std::ofstream (key)
        << "untrusted comment: minisign public key\nRWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3\n";
    // One byte over the limit, the smallest size that must be refused.
    const auto largeKey = write ("large.pub", std::vector<std::uint8_t> (signature::fileLimit + 1, 'A'));
    std::array<SectionSource, upd::sectionCount> sections;
    sections[0].data = { 1, 2, 3 };
    // A valid update file, so the refusals in the cases that use it concern the key file.
    const auto updateFile = write ("ZEQ470UP.upd", buildUpdateImage ("123", sections));
    const auto missing = (dir / "missing.upd").string();

    const struct
    {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        { { "inspect", fifo.path() }, "zequpd: cannot read " + fifo.path() + ": not a regular file\n" },
        { { "inspect", "--json", "/dev/zero" }, "zequpd: cannot read /dev/zero: not a regular file\n" },
        { { "inspect", missing }, "zequpd: cannot read " + missing + ": not found\n" },
        { { "verify", "--key", key, fifo.path() }, "zequpd: cannot read " + fifo.path() + ": not a regular file\n" },
        { { "verify", "--key", fifo.path(), updateFile },
          "zequpd: cannot read " + fifo.path() + ": not a regular file\n" },
        { { "verify", "--key", "/dev/zero", updateFile }, "zequpd: cannot read /dev/zero: not a regular file\n" },
        { { "verify", "--key", largeKey, updateFile }, "zequpd: cannot read " + largeKey + ": too large\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.front() + " " + c.args.back());
        const auto run = zequpd (c.args);
        EXPECT_EQ (run.status, 9);
        // Compares standard error in full, so a second line or a different reason fails.
        EXPECT_EQ (run.err, c.says);
        // Every row has at least two arguments, so index 1 exists. The JSON reason is the message
        // without the 8 characters of "zequpd: " and the final newline, hence size() - 9: "cannot
        // read /dev/zero: not a regular file".
        if (c.args[1] == "--json")
            EXPECT_EQ (nlohmann::json::parse (run.out)["reason"], c.says.substr (8, c.says.size() - 9));
        else
            EXPECT_EQ (run.out, "");
    }
}
