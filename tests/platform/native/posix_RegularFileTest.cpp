// The files service on POSIX systems: a FIFO never holds the open, devices are never read, the
// limit holds while reading, and a file that cannot be opened or read says so.
#include "files/RegularFile.h"
#include "native/posix_GuardedFifo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using zeq::platform::FileStatus;
using zeq::platform::readRegularFile;
using zeq::platform::RegularFile;

class PosixRegularFileTest : public ::testing::Test
{
protected:
    fs::path dir;

    void SetUp() override
    {
        dir = fs::temp_directory_path()
              / ("zeq-files-" + std::to_string (::getpid()) + "-"
                 + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories (dir);
    }
    void TearDown() override { fs::remove_all (dir); }
};

TEST_F (PosixRegularFileTest, AFifoOrADeviceIsNotARegularFileAndNothingWaitsOnIt)
{
    const zeq::testing::GuardedFifo fifo ((dir / "fifo").string());
    fs::create_symlink ("/dev/zero", dir / "zero-link");
    const std::string paths[] = { fifo.path(), "/dev/zero", "/dev/null", "/dev/tty", (dir / "zero-link").string() };
    for (const auto& path : paths)
    {
        SCOPED_TRACE (path);
        EXPECT_EQ (RegularFile (path).status(), FileStatus::notRegularFile);
        const auto contents = readRegularFile (path, 64 * 1024);
        EXPECT_EQ (contents.status, FileStatus::notRegularFile);
        EXPECT_TRUE (contents.bytes.empty());
    }
}

// A regular file that holds more than its stated size (as one that grows after its size was read):
// /proc's files state a size of 0.
TEST_F (PosixRegularFileTest, TheLimitHoldsWhileReadingNotOnlyAgainstTheStatedSize)
{
    const std::string path = "/proc/self/status";
    struct stat st
    {
    };
    if (::stat (path.c_str(), &st) != 0 || ! S_ISREG (st.st_mode) || st.st_size != 0)
        GTEST_SKIP() << path << " is not a regular file of stated size 0 here";

    const auto whole = readRegularFile (path, 64 * 1024);
    ASSERT_EQ (whole.status, FileStatus::ok);
    ASSERT_GT (whole.bytes.size(), 100u);
    EXPECT_NE (std::string (whole.bytes.begin(), whole.bytes.end()).find ("Pid:"), std::string::npos);

    const auto cut = readRegularFile (path, 100);
    EXPECT_EQ (cut.status, FileStatus::tooLarge);
    EXPECT_TRUE (cut.bytes.empty());
}

TEST_F (PosixRegularFileTest, AFileThatCannotBeOpenedOrReadIsNotReadable)
{
    // A read error: the process's own memory at address 0, which nothing maps (where /proc has it).
    if (::access ("/proc/self/mem", F_OK) == 0)
    {
        EXPECT_EQ (readRegularFile ("/proc/self/mem", 100).status, FileStatus::notReadable);
    }

    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens any file, whatever its mode";
    const auto path = (dir / "secret.bin").string();
    std::ofstream (path) << "secret";
    ASSERT_EQ (::chmod (path.c_str(), 0), 0);
    EXPECT_EQ (RegularFile (path).status(), FileStatus::notReadable);
    EXPECT_EQ (readRegularFile (path, 100).status, FileStatus::notReadable);
}

} // namespace
