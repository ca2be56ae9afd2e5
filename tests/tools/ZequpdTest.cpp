#include "Zequpd.h"
#include "TestSigningKey.h"
#include "UpdateFile.h"
#include "UpdateFileWriter.h"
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
struct Run
{
    int status;
    std::string out, err;
};

Run zequpd (std::vector<std::string> args)
{
    std::ostringstream out, err;
    const int status = tool::runZequpd (args, out, err);
    return { status, out.str(), err.str() };
}

class ZequpdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("zequpd-test-" + std::to_string (::getpid()) + "-"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all (dir);
        fs::create_directories (dir);
    }

    void TearDown() override { fs::remove_all (dir); }

    std::string write (const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const auto path = (dir / name).string();
        std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()),
                                                      static_cast<std::streamsize> (bytes.size()));
        return path;
    }

    std::vector<std::string> sectionFiles (const std::vector<std::size_t>& lengths)
    {
        std::vector<std::string> paths;
        for (std::size_t k = 0; k < lengths.size(); ++k)
        {
            std::vector<std::uint8_t> data (lengths[k]);
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<std::uint8_t> (i * 13 + k);
            paths.push_back (write ("s" + std::to_string (k + 1) + ".bin", data));
        }
        return paths;
    }

    static std::vector<std::uint8_t> read (const std::string& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    fs::path dir;
};
}

TEST_F (ZequpdTest, BuildThenInspectJsonRoundTrip)
{
    const auto inputs = sectionFiles ({ 1024, 0, 1025, 5, 70000, 1, 2048 });
    const auto output = (dir / "ZEQ470UP.upd").string();

    std::vector<std::string> args { "build", "--version", "123", "-o", output,
                                    "--section-version", "1=1a2B", "--flag", "1", "--flag", "7" };
    args.insert (args.end(), inputs.begin(), inputs.end());
    const auto built = zequpd (args);
    ASSERT_EQ (built.status, 0) << built.err;

    const auto inspected = zequpd ({ "inspect", "--json", output });
    ASSERT_EQ (inspected.status, 0) << inspected.err;
    const auto doc = nlohmann::json::parse (inspected.out);

    EXPECT_EQ (doc["valid"], true);
    EXPECT_EQ (doc["version"], 123);
    EXPECT_EQ (doc["result"], 1024 + 0 + 1025 + 5 + 70000 + 1 + 2048);
    ASSERT_EQ (doc["sections"].size(), 7u);
    EXPECT_EQ (doc["sections"][0]["version"], 0x1A2B);
    EXPECT_EQ (doc["sections"][0]["flag"], 1);
    EXPECT_EQ (doc["sections"][1]["flag"], 0);
    EXPECT_EQ (doc["sections"][6]["flag"], 1);
    EXPECT_EQ (doc["sections"][4]["length"], 70000);

    const auto section5 = read (inputs[4]);
    EXPECT_EQ (doc["sections"][4]["crc"], calcCRC (section5.data(), static_cast<long> (section5.size())));

    const auto text = zequpd ({ "inspect", output });
    EXPECT_EQ (text.status, 0);
    EXPECT_NE (text.out.find ("version: 1.23"), std::string::npos) << text.out;
    EXPECT_NE (text.out.find ("1A2B"), std::string::npos) << text.out;
}

TEST_F (ZequpdTest, InspectJsonOnInvalidFiles)
{
    std::array<SectionSource, upd::sectionCount> sections;
    sections[0].data = { 1, 2, 3 };
    auto good = buildUpdateImage ("042", sections);

    auto badCrc = good;
    badCrc[upd::firstDataOffset] ^= 1;
    auto zeroVersion = good;
    std::copy_n ("000", 3, zeroVersion.begin() + upd::versionOffset);

    const struct { const char* name; std::vector<std::uint8_t> bytes; int version; } cases[] = {
        { "bad-crc", badCrc, 42 },
        { "version-000", zeroVersion, 0 },
        { "empty", {}, -1 },
        { "header-only", std::vector<std::uint8_t> (good.begin(), good.begin() + 36), 42 },
        { "all-empty-sections", buildUpdateImage ("042", {}), 42 },
    };

    for (const auto& c : cases)
    {
        const auto run = zequpd ({ "inspect", "--json", write (c.name, c.bytes) });
        EXPECT_EQ (run.status, 1) << c.name;
        const auto doc = nlohmann::json::parse (run.out);
        EXPECT_EQ (doc["valid"], false) << c.name;
        EXPECT_EQ (doc["version"], c.version) << c.name;
        EXPECT_EQ (doc["result"], 0) << c.name;
        EXPECT_TRUE (doc["sections"].empty()) << c.name;
    }
}

TEST_F (ZequpdTest, BadUsageAndUnreadableFilesExitWithTwo)
{
    const auto inputs = sectionFiles ({ 10, 10, 10, 10, 10, 10, 10 });
    const auto out = (dir / "out.upd").string();
    auto withInputs = [&] (std::vector<std::string> args) { args.insert (args.end(), inputs.begin(), inputs.end()); return args; };

    const std::vector<std::vector<std::string>> cases = {
        {},
        { "frobnicate" },
        { "inspect" },
        { "inspect", (dir / "missing.upd").string() },
        { "inspect", dir.string() },                                   // a folder
        { "inspect", "--bogus", out },
        withInputs ({ "build", "-o", out }),                           // no version
        withInputs ({ "build", "--version", "12", "-o", out }),
        withInputs ({ "build", "--version", "1x3", "-o", out }),
        withInputs ({ "build", "--version", "000", "-o", out }),
        withInputs ({ "build", "--version", "123" }),                  // no output
        withInputs ({ "build", "--version", "123", "-o", out, "--flag", "8" }),
        withInputs ({ "build", "--version", "123", "-o", out, "--section-version", "2=12G4" }),
        withInputs ({ "build", "--version", "123", "-o", out, "--section-version", "2" }),
        { "build", "--version", "123", "-o", out, inputs[0] },         // one section only
        { "build", "--version", "123", "-o", out, inputs[0], inputs[1], inputs[2], inputs[3],
          inputs[4], inputs[5], (dir / "missing.bin").string() },
        withInputs ({ "build", "--version", "123", "-o", (dir / "no-such-dir" / "x.upd").string() }),
    };

    for (const auto& args : cases)
    {
        const auto run = zequpd (args);
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        EXPECT_EQ (run.status, 2) << joined;
        EXPECT_FALSE (run.err.empty()) << joined;
    }

    EXPECT_FALSE (fs::exists (out)) << "a refused build left a file";
    for (const auto& entry : fs::directory_iterator (dir))
        EXPECT_EQ (entry.path().string().find (".upd."), std::string::npos) << "temporary left: " << entry.path();
}

// The version the program reports is the project's own, as the build system states it.
TEST (ZequpdVersion, IsTheProjectVersion)
{
    for (const char* flag : { "--version", "-V" })
    {
        const auto run = zequpd ({ flag });
        EXPECT_EQ (run.status, 0);
        EXPECT_EQ (run.out, std::string ("zequpd ") + ZEQ_EXPECTED_VERSION + "\n");
    }
}

// The manual page zequpd(1) is made from `zequpd --help`: it must carry every command's usage
// line, options and exit statuses, as each command's own help states them.
TEST (ZequpdHelp, TheProgramHelpHoldsEveryCommandsOptionsAndExitStatuses)
{
    const auto help = zequpd ({ "--help" });
    EXPECT_EQ (help.status, 0);
    EXPECT_EQ (help.out.rfind ("Usage: zequpd inspect", 0), 0u) << help.out;
    for (const std::string command : { tool::inspectHelp, tool::buildHelp, tool::devicesHelp, tool::flashHelp })
    {
        const auto usageLine = command.substr (7, command.find ('\n') - 7);
        const auto optionsOnward = command.substr (command.find ("\n\n  -"));
        EXPECT_NE (help.out.find ("\n" + usageLine + ":\n"), std::string::npos) << usageLine;
        EXPECT_NE (help.out.find (optionsOnward), std::string::npos) << usageLine;
        EXPECT_NE (optionsOnward.find ("\nExit status:\n  0    "), std::string::npos) << usageLine;
    }

    // The file commands answer --help with their own help (the device commands' are in ZequpdDeviceTest).
    for (const auto& [command, text] : { std::pair { "inspect", tool::inspectHelp }, std::pair { "build", tool::buildHelp } })
    {
        const auto run = zequpd ({ command, "--help" });
        EXPECT_EQ (run.status, 0) << command;
        EXPECT_EQ (run.out, text) << command;
    }
}

TEST_F (ZequpdTest, AllEmptySectionsAreRefused)
{
    std::vector<std::string> args { "build", "--version", "123", "-o", (dir / "o.upd").string() };
    const auto inputs = sectionFiles ({ 0, 0, 0, 0, 0, 0, 0 });
    args.insert (args.end(), inputs.begin(), inputs.end());
    EXPECT_EQ (zequpd (args).status, 2);
    EXPECT_FALSE (fs::exists (dir / "o.upd"));
}

// inspect and verify on signatures: a build without keys says it checks none; with keys (old and
// new, as while a vendor rotates) both keys' signatures verify and anything else is refused, in
// the text, in the JSON and by verify's status.
TEST_F (ZequpdTest, SignatureStateInInspectAndVerify)
{
    const tooltest::TestSigningKey oldKey (dir.string(), "old"), newKey (dir.string(), "new"), otherKey (dir.string(), "other");
    const std::vector<signature::PublicKey> keys { oldKey.key, newKey.key };
    std::array<SectionSource, upd::sectionCount> sections;
    sections[1].data.assign (500, 7);
    const auto image = buildUpdateImage ("123", sections);
    const auto signedByOld = write ("old.upd", image);
    oldKey.sign (signedByOld, "ZEQ-470 firmware 1.23");
    const auto signedByNew = write ("new.upd", image);
    newKey.sign (signedByNew, "ZEQ-470 firmware 1.23 (new key)");
    const auto signedByOther = write ("other.upd", image);
    otherKey.sign (signedByOther);
    const auto unsignedFile = write ("unsigned.upd", image);

    auto run = [] (std::vector<std::string> args, const std::vector<signature::PublicKey>& with) {
        std::ostringstream out, err;
        const int status = tool::runZequpd (args, out, err, with);
        return ::Run { status, out.str(), err.str() };
    };

    // No keys: valid, and says so.
    auto noKeys = run ({ "inspect", signedByOther }, {});
    EXPECT_EQ (noKeys.status, 0);
    EXPECT_NE (noKeys.out.find ("\nsignature: not checked, this build trusts no key\n"), std::string::npos) << noKeys.out;
    auto doc = nlohmann::json::parse (run ({ "inspect", "--json", unsignedFile }, {}).out);
    EXPECT_EQ (doc["valid"], true);
    EXPECT_EQ (doc["signature"]["state"], "not-checked");
    noKeys = run ({ "verify", signedByOld }, {});
    EXPECT_EQ (noKeys.status, 1);
    EXPECT_NE (noKeys.err.find ("this build trusts no key"), std::string::npos) << noKeys.err;

    const struct { std::string file; int status; const char* says; } cases[] = {
        { signedByOld, 0, "verified, key " },
        { signedByNew, 0, "trusted comment: ZEQ-470 firmware 1.23 (new key)" },
        { signedByOther, 1, "which is not among the trusted keys" },
        { unsignedFile, 1, "unsigned.upd: no signature from a trusted key (unsigned.upd.minisig: missing or unreadable)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto text = run ({ "inspect", c.file }, keys);
        EXPECT_EQ (text.status, c.status);
        EXPECT_NE (text.out.find (c.says), std::string::npos) << text.out;
        doc = nlohmann::json::parse (run ({ "inspect", "--json", c.file }, keys).out);
        EXPECT_EQ (doc["valid"], c.status == 0);
        EXPECT_EQ (doc["signature"]["state"], c.status == 0 ? "verified" : "refused");
        EXPECT_EQ (doc["result"], c.status == 0 ? 500 : 0);
        const auto verified = run ({ "verify", c.file }, keys);
        EXPECT_EQ (verified.status, c.status);
        EXPECT_NE ((verified.out + verified.err).find (c.says), std::string::npos) << verified.out << verified.err;
    }
    doc = nlohmann::json::parse (run ({ "inspect", "--json", signedByOld }, keys).out);
    EXPECT_EQ (doc["signature"]["key_id"], signature::keyIdText (oldKey.key.id));
    EXPECT_EQ (doc["signature"]["trusted_comment"], "ZEQ-470 firmware 1.23");

    // verify --key: the keys named instead of the build's.
    EXPECT_EQ (run ({ "verify", "--key", otherKey.publicFile, signedByOther }, {}).status, 0);
    EXPECT_EQ (run ({ "verify", "--key", otherKey.publicFile, signedByOld }, keys).status, 1);
    EXPECT_EQ (run ({ "verify", "--key", signedByOld, signedByOld }, keys).status, 2) << "not a key file";
    EXPECT_EQ (run ({ "verify", "--key", oldKey.publicFile, (dir / "missing.upd").string() }, {}).status, 2);
    const auto help = run ({ "verify", "--help" }, {});
    EXPECT_EQ (help.status, 0);
    EXPECT_NE (help.out.find ("Exit status:"), std::string::npos) << help.out;
}

// The update file and key files are read only when they are regular files, and key files no
// further than a minisign file's limit: a FIFO is not waited on and /dev/zero is not read.
TEST_F (ZequpdTest, FilesThatAreNoRegularFilesOrTooLargeAreRefusedWithTheReason)
{
    const zeq::testing::GuardedFifo fifo ((dir / "fifo").string());
    const auto key = (dir / "key.pub").string();
    std::ofstream (key) << "untrusted comment: minisign public key\nRWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3\n";
    const auto largeKey = write ("large.pub", std::vector<std::uint8_t> (signature::fileLimit + 1, 'A'));
    std::array<SectionSource, upd::sectionCount> sections;
    sections[0].data = { 1, 2, 3 };
    const auto updateFile = write ("ZEQ470UP.upd", buildUpdateImage ("123", sections));
    const auto missing = (dir / "missing.upd").string();

    const struct { std::vector<std::string> args; std::string says; } cases[] = {
        { { "inspect", fifo.path() }, "zequpd: cannot read " + fifo.path() + ": not a regular file\n" },
        { { "inspect", "--json", "/dev/zero" }, "zequpd: cannot read /dev/zero: not a regular file\n" },
        { { "inspect", missing }, "zequpd: cannot read " + missing + ": not found\n" },
        { { "verify", "--key", key, fifo.path() }, "zequpd: cannot read " + fifo.path() + ": not a regular file\n" },
        { { "verify", "--key", fifo.path(), updateFile }, "zequpd: cannot read " + fifo.path() + ": not a regular file\n" },
        { { "verify", "--key", "/dev/zero", updateFile }, "zequpd: cannot read /dev/zero: not a regular file\n" },
        { { "verify", "--key", largeKey, updateFile }, "zequpd: cannot read " + largeKey + ": too large\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.front() + " " + c.args.back());
        const auto run = zequpd (c.args);
        EXPECT_EQ (run.status, 2);
        EXPECT_EQ (run.err, c.says);
        EXPECT_EQ (run.out, "");
    }
}
