// The files service on every system: a regular file read in parts and whole, within a limit, and
// why a path that names no readable regular file is not read.
#include "files/RegularFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace
{
namespace fs = std::filesystem;
using zeq::platform::FileStatus;
using zeq::platform::readRegularFile;
using zeq::platform::RegularFile;

// Gives each test a folder of its own, made before the body and removed after it, so file names
// such as `f.bin` can be reused between tests.
class RegularFileTest : public ::testing::Test
{
protected:
    fs::path dir;

    void SetUp() override
    {
        // The random number keeps simultaneous runs of the program apart; the test's name shows
        // which test a leftover folder came from.
        dir = fs::temp_directory_path()
              / ("zeq-files-" + std::to_string (std::random_device {}()) + "-"
                 + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories (dir);
    }
    // Runs after the test body has returned, so a `RegularFile` local to the body is already
    // destroyed when its file is removed.
    void TearDown() override { fs::remove_all (dir); }

    // Takes a UTF-8 name and returns the full path in UTF-8, ready for the calls under test. The
    // temporary stream closes at the end of its statement, so the bytes are in the file before the
    // path is returned.
    std::string write (const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const auto path = dir / fs::u8path (name);
        std::ofstream (path, std::ios::binary)
            .write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
        return path.u8string();
    }

    // The bytes go 1, 8, 15 and so on, wrapping at 256 (index 36 gives 253, index 37 gives 4).
    // They repeat only after 256 places, so in a 100-byte file a read from the wrong offset shows.
    static std::vector<std::uint8_t> counting (std::size_t n)
    {
        std::vector<std::uint8_t> bytes (n);
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<std::uint8_t> (i * 7 + 1);
        return bytes;
    }
};

TEST_F (RegularFileTest, ReadsWhatTheFileHoldsAtAnOffsetAndNoMore)
{
    const auto bytes = counting (100);
    RegularFile file (write ("f.bin", bytes));
    ASSERT_EQ (file.status(), FileStatus::ok);
    EXPECT_EQ (file.size(), 100u);

    const struct
    {
        std::uint64_t offset;
        // `read` is the count expected back. From offset 90, 20 bytes are asked for but only 10
        // remain. At or past the end the answer is 0, not an error.
        std::size_t length, read;
    } cases[] = {
        { 0, 100, 100 }, { 10, 5, 5 }, { 90, 20, 10 }, { 100, 5, 0 }, { 5000, 5, 0 }, { 3, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.offset) + "+" + std::to_string (c.length));
        // One byte longer than the request, and filled with a marker, so a write past `length` is
        // noticed.
        std::vector<std::uint8_t> dst (c.length + 1, 0xEE);
        EXPECT_EQ (file.read (c.offset, dst.data(), c.length), static_cast<std::int64_t> (c.read));
        // Checks the bytes read and also that the rest is untouched: for offset 90, places 0 to 9
        // hold file bytes 90 to 99, and 10 to 20 still hold 0xEE.
        for (std::size_t j = 0; j < dst.size(); ++j)
            EXPECT_EQ (dst[j], j < c.read ? bytes[static_cast<std::size_t> (c.offset) + j] : 0xEE) << j;
    }
}

TEST_F (RegularFileTest, AWholeFileIsReadUpToItsLimit)
{
    const auto bytes = counting (5000);
    const auto path = write ("f.bin", bytes);
    const auto empty = write ("empty.bin", {});

    const struct
    {
        const std::string& path;
        // The limit is inclusive: 5000 admits a 5000-byte file, 4999 refuses it. Zero is a real
        // limit, not "no limit", and only the empty file passes it.
        std::uint64_t limit;
        FileStatus status;
        // A file over the limit gives no bytes at all, rather than its first part.
        std::size_t size;
    } cases[] = {
        { path, 5000, FileStatus::ok, 5000 },    { path, 1 << 20, FileStatus::ok, 5000 },
        { path, 4999, FileStatus::tooLarge, 0 }, { path, 0, FileStatus::tooLarge, 0 },
        { empty, 0, FileStatus::ok, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path + " limit " + std::to_string (c.limit));
        const auto contents = readRegularFile (c.path, c.limit);
        EXPECT_EQ (contents.status, c.status);
        EXPECT_EQ (contents.bytes.size(), c.size);
        if (c.size > 0)
        {
            EXPECT_TRUE (contents.bytes == bytes);
        }
    }
}

TEST_F (RegularFileTest, SaysWhyAPathIsNotRead)
{
    fs::create_directories (dir / "folder");
    const struct
    {
        std::string path;
        FileStatus status;
    } cases[] = {
        { (dir / "missing.bin").u8string(), FileStatus::missing },
        { (dir / "no-folder" / "f.bin").u8string(), FileStatus::missing },
        { "", FileStatus::missing },
        { (dir / "folder").u8string(), FileStatus::notRegularFile },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        RegularFile file (c.path);
        EXPECT_EQ (file.status(), c.status);
        EXPECT_EQ (file.size(), 0u);
        std::uint8_t byte = 0xEE;
        // -1 sets a file that could not be opened apart from a read at the end of a file, which
        // gives 0. The destination must stay as it was.
        EXPECT_EQ (file.read (0, &byte, 1), -1);
        EXPECT_EQ (byte, 0xEE);
        const auto contents = readRegularFile (c.path, 100);
        EXPECT_EQ (contents.status, c.status);
        EXPECT_TRUE (contents.bytes.empty());
    }
}

// Paths are UTF-8 on every system (on Windows they are widened, not taken in the ANSI code page).
TEST_F (RegularFileTest, APathOutsideASCIIIsFound)
{
    const auto bytes = counting (10);
    // These characters take two or three bytes each in UTF-8. The `u8` literal converts to
    // `std::string` only up to C++17; from C++20 it is made of `char8_t`.
    const auto path = write (u8"\u00fcber-\u65e5\u672c.bin", bytes);
    const auto contents = readRegularFile (path, 100);
    EXPECT_EQ (contents.status, FileStatus::ok);
    EXPECT_TRUE (contents.bytes == bytes);
}

} // namespace
