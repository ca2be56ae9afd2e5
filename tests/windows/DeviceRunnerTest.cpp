// The program's runner of children on Windows (CreateProcessW), with zequpd.exe beside this test as
// the child: its lines and exit status, arguments that need quoting (spaces, quotes, backslashes,
// characters outside ASCII) reaching the child as they are, a program that cannot be started, and
// a stop ending a child that waits for a device.
#include "DeviceRunner.h"
#include "ExitStatus.h"
#include "ProgramPath.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <windows.h>

#include <fstream>

namespace
{
using namespace zeq::tool;

std::string folderOfThisTest()
{
    const auto path = programPath();
    return path.substr (0, path.find_last_of ("\\/") + 1);
}

std::string zequpdExe()
{
    return folderOfThisTest() + "zequpd.exe";
}

std::vector<std::string> linesOf (DeviceChild& child)
{
    std::vector<std::string> lines;
    while (auto line = child.readLine())
        lines.push_back (*line);
    return lines;
}

std::unique_ptr<DeviceChild> zequpd (const std::vector<std::string>& args)
{
    std::string error;
    auto child = makeProcessRunner (zequpdExe())->start (args, error);
    EXPECT_NE (child, nullptr) << error;
    return child;
}

TEST (WindowsDeviceRunner, TheChildGetsEachArgumentAsItIsAndHandsBackItsLinesAndStatus)
{
    const std::string names[] = {
        "plain.upd",
        "with space.upd",
        "quote\"inside.upd",
        "trailing backslash\\",
        "back\\\\slashes\\\" and quote",
        "\xc3\xa4\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.upd", // outside ASCII
        "",
    };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        auto child = zequpd ({ "inspect", "--json", name });
        ASSERT_NE (child, nullptr);
        const auto lines = linesOf (*child);
        ASSERT_EQ (lines.size(), 1u);
        const auto report = nlohmann::json::parse (lines[0]);
        EXPECT_EQ (report.at ("file"), name);
        EXPECT_EQ (child->wait(), exitFileNotAccessible);
    }
}

TEST (WindowsDeviceRunner, AProgramThatCannotBeStartedSaysWhy)
{
    std::string error;
    EXPECT_EQ (makeProcessRunner (folderOfThisTest() + "no-such-program.exe")->start ({ "flash" }, error), nullptr);
    EXPECT_FALSE (error.empty());
    EXPECT_EQ (makeProcessRunner ("")->start ({ "flash" }, error), nullptr);
    EXPECT_FALSE (error.empty());
}

// A child waiting for a device (none is attached here) ends on the stop: with the interrupted
// status when its console handler took the break, or was ended; the system's own status for a
// break that came before the handler was there.
TEST (WindowsDeviceRunner, AStopEndsAChildThatWaitsForADevice)
{
    const auto folder = folderOfThisTest();
    std::vector<std::string> build { "build", "--version", "123", "-o", folder + "runner-test.upd" };
    for (int k = 1; k <= 7; ++k)
    {
        const auto section = folder + "runner-test-" + std::to_string (k) + ".bin";
        std::ofstream (section, std::ios::binary)
            << std::string (static_cast<std::size_t> (k * 100), static_cast<char> ('0' + k));
        build.push_back (section);
    }
    auto builder = zequpd (build);
    ASSERT_NE (builder, nullptr);
    linesOf (*builder);
    ASSERT_EQ (builder->wait(), exitSuccess);

    auto child = zequpd ({ "flash", "--yes", "--json", "--wait", "600", folder + "runner-test.upd" });
    ASSERT_NE (child, nullptr);
    child->stop();
    linesOf (*child);
    const int status = child->wait();
    EXPECT_TRUE (status == exitInterrupted || static_cast<DWORD> (status) == STATUS_CONTROL_C_EXIT) << status;
    child->stop(); // harmless once it has ended
}
} // namespace
