// The files service on every system: a file written whole, replacing what was there, or not at
// all, and no temporary file left either way.
#include "files/FileWriting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace
{
namespace fs = std::filesystem;
using zeq::platform::writeWholeFile;

class FileWritingTest : public ::testing::Test
{
protected:
    fs::path dir;

    void SetUp() override
    {
        dir = fs::temp_directory_path()
              / ("zeq-file-writing-" + std::to_string (std::random_device {}()) + "-"
                 + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories (dir);
    }
    void TearDown() override { fs::remove_all (dir); }

    static std::vector<std::uint8_t> read (const fs::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    /** The names in the folder, sorted. */
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator (dir))
            found.push_back (entry.path().filename().u8string());
        std::sort (found.begin(), found.end());
        return found;
    }
};

TEST_F (FileWritingTest, WritesTheBytesWholeAndReplacesWhatWasThere)
{
    const auto target = dir / fs::u8path ("ZEQ470UP \xC3\xA9.upd"); // a space and a letter that is not ASCII
    std::vector<std::uint8_t> large (300000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t> (i * 31 + 7);
    std::vector<std::uint8_t> small { 1, 2, 3 };

    for (const auto* bytes : { &large, &small, &large })
    {
        const auto written = writeWholeFile (target.u8string(), bytes->data(), bytes->size());
        ASSERT_TRUE (written.ok) << written.error;
        EXPECT_EQ (read (target), *bytes);
        EXPECT_EQ (names(), std::vector<std::string> { target.filename().u8string() });
    }

    const auto empty = writeWholeFile (target.u8string(), nullptr, 0);
    ASSERT_TRUE (empty.ok) << empty.error;
    EXPECT_EQ (fs::file_size (target), 0u);
}

TEST_F (FileWritingTest, AFileThatCannotBeWrittenLeavesNothingBehindAndSaysWhy)
{
    const std::vector<std::uint8_t> bytes (1000, 0x5A);

    // In a folder that does not exist: nothing can be made.
    const auto nowhere = writeWholeFile ((dir / "missing" / "x.upd").u8string(), bytes.data(), bytes.size());
    EXPECT_FALSE (nowhere.ok);
    EXPECT_FALSE (nowhere.error.empty());

    // Over a folder: the new file is written, the rename refused, and the new file removed again.
    fs::create_directories (dir / "folder.upd" / "inside");
    const auto overFolder = writeWholeFile ((dir / "folder.upd").u8string(), bytes.data(), bytes.size());
    EXPECT_FALSE (overFolder.ok);
    EXPECT_FALSE (overFolder.error.empty());
    EXPECT_TRUE (fs::is_directory (dir / "folder.upd" / "inside"));
    EXPECT_EQ (names(), std::vector<std::string> { "folder.upd" });
}

} // namespace
