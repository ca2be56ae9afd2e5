// The start-up check of the update file and its signature on POSIX systems: a FIFO, a device or a
// folder in either place is refused at once with the reason, never waited on or read without end.
#include "UpdateFileCheck.h"
#include "UpdateFileWriter.h"
#include "native/posix_GuardedFifo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using namespace zeq;
using platform::FileStatus;

class UpdateFileReading : public ::testing::Test
{
protected:
    fs::path dir;
    std::string updateFile;

    void SetUp() override
    {
        dir = fs::temp_directory_path()
              / ("zeq-reading-" + std::to_string (::getpid()) + "-"
                 + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories (dir);
        updateFile = (dir / upd::fileName).string();
    }
    void TearDown() override { fs::remove_all (dir); }

    void writeValidUpdateFile()
    {
        std::array<SectionSource, upd::sectionCount> sections;
        sections[2].data.assign (1500, 0x5A);
        const auto image = buildUpdateImage ("123", sections);
        std::ofstream (updateFile, std::ios::binary)
            .write (reinterpret_cast<const char*> (image.data()), static_cast<std::streamsize> (image.size()));
    }
};

TEST_F (UpdateFileReading, AnUpdateFileThatIsNoRegularFileIsRefusedWithTheReason)
{
    const zeq::testing::GuardedFifo fifo ((dir / "fifo.upd").string());
    fs::create_directories (dir / "folder.upd");
    const struct
    {
        std::string path;
        FileStatus status;
        const char* reason;
    } cases[] = {
        { fifo.path(), FileStatus::notRegularFile, "not a regular file" },
        { "/dev/zero", FileStatus::notRegularFile, "not a regular file" },
        { (dir / "folder.upd").string(), FileStatus::notRegularFile, "not a regular file" },
        { (dir / "missing.upd").string(), FileStatus::missing, "not found" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto check = checkUpdateFile (c.path, {});
        EXPECT_FALSE (check.readable());
        EXPECT_EQ (check.fileStatus, c.status);
        EXPECT_FALSE (check.valid);
        EXPECT_TRUE (check.bytes.empty());
        EXPECT_EQ (updateFileRefusalText (c.path, check), c.path + ": " + c.reason);
    }
}

// A build with keys reads the signature beside a file valid in form: a FIFO or a device there
// gives no signature at once, and one that holds more than it states (as one that grows after its
// size was read; /proc's files state 0) is read no further than the limit.
TEST_F (UpdateFileReading, ASignatureFileThatIsNoRegularFileOrHoldsTooMuchIsRefusedAtOnce)
{
    writeValidUpdateFile();
    const std::vector<signature::PublicKey> keys (1); // a key is asked for; none verifies here
    const auto signatureFile = signaturePathFor (updateFile);

    struct stat kallsyms
    {
    };
    const bool procHoldsMore = ::stat ("/proc/kallsyms", &kallsyms) == 0 && S_ISREG (kallsyms.st_mode)
                               && kallsyms.st_size == 0 && ::access ("/proc/kallsyms", R_OK) == 0;

    const struct
    {
        const char* name;
        const char* target;
        const char* reason;
    } cases[] = {
        { "a FIFO", nullptr, "not a regular file" },
        { "/dev/zero", "/dev/zero", "not a regular file" },
        { "a file holding more than it states", "/proc/kallsyms", "too large for a signature file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.target != nullptr && std::string (c.target) == "/proc/kallsyms" && ! procHoldsMore)
        {
            std::cout << "skipped: /proc/kallsyms is not a readable regular file of stated size 0 here\n";
            continue;
        }
        std::unique_ptr<zeq::testing::GuardedFifo> fifo;
        if (c.target == nullptr)
            fifo = std::make_unique<zeq::testing::GuardedFifo> (signatureFile);
        else
            fs::create_symlink (c.target, signatureFile);

        const auto check = checkUpdateFile (updateFile, keys);
        EXPECT_TRUE (check.readable());
        EXPECT_FALSE (check.valid);
        EXPECT_TRUE (check.refusedForSignature());
        EXPECT_EQ (check.signature.reason, c.reason);
        EXPECT_EQ (updateFileRefusalText (updateFile, check),
                   updateFile + ": no signature from a trusted key (ZEQ470UP.upd.minisig: " + c.reason + ")");

        fifo.reset();
        fs::remove (signatureFile);
    }
}

} // namespace
