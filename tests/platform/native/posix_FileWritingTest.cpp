// The files service on POSIX systems: a file written whole is readable by everyone and writable by
// its owner whatever the umask (mkstemp alone makes it the owner's only), also over a file that was not.
#include "files/FileWriting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;

mode_t modeOf (const fs::path& path)
{
    struct stat info
    {
    };
    EXPECT_EQ (::stat (path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST (PosixFileWriting, TheFileIsMode0644WhateverTheUmask)
{
    const auto dir = fs::temp_directory_path() / ("zeq-file-mode-" + std::to_string (std::random_device {}()));
    fs::create_directories (dir);
    const auto target = dir / "ZEQ470UP.upd";
    const std::uint8_t bytes[] { 1, 2, 3, 4 };

    for (const mode_t mask : { mode_t { 077 }, mode_t { 0 }, mode_t { 022 } })
    {
        const mode_t before = ::umask (mask);
        const auto written = zeq::platform::writeWholeFile (target.string(), bytes, sizeof bytes);
        ::umask (before);
        ASSERT_TRUE (written.ok) << written.error;
        EXPECT_EQ (modeOf (target), mode_t { 0644 }) << "umask " << std::oct << mask;
        fs::permissions (target, fs::perms::owner_read | fs::perms::owner_write); // 0600, as mkstemp would leave it
    }
    fs::remove_all (dir);
}

} // namespace
