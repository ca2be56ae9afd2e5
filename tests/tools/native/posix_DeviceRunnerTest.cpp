// The program's runner of children (posix_spawn) over /bin/sh: lines and exit status, a stop from
// a thread that blocks the stop signals (as the program's threads do), standard input and error on
// the null device, a program that cannot be started, and no child left once its handle is gone.
#include "DeviceRunner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <pthread.h>

namespace
{
using zeq::tool::DeviceChild;
using zeq::tool::makeProcessRunner;

/** Every line the child writes, until its output ends. */
std::vector<std::string> linesOf (DeviceChild& child)
{
    std::vector<std::string> lines;
    while (auto line = child.readLine())
        lines.push_back (*line);
    return lines;
}

std::unique_ptr<DeviceChild> shell (const std::string& script)
{
    std::string error;
    auto child = makeProcessRunner ("/bin/sh")->start ({ "-c", script }, error);
    EXPECT_NE (child, nullptr) << error;
    return child;
}

TEST (PosixDeviceRunner, HandsOutTheChildsLinesAndItsExitStatus)
{
    const struct
    {
        const char* script;
        std::vector<std::string> lines;
        int status;
    } cases[] = {
        { "printf 'a\\nb\\n'; printf c; exit 3", { "a", "b", "c" }, 3 }, // the last line without its newline
        { "echo problem >&2; echo out", { "out" }, 0 },                  // standard error goes nowhere
        { "cat; echo end", { "end" }, 0 },                               // standard input is empty
        { "kill -KILL $$", {}, 128 + SIGKILL },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script);
        auto child = shell (c.script);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (linesOf (*child), c.lines);
        EXPECT_EQ (child->wait(), c.status);
    }
}

// The program blocks its stop signals in every thread (they are taken by one thread that waits for
// them): a child must not inherit them blocked, or a stop would never reach it.
TEST (PosixDeviceRunner, AStopEndsAChildStartedFromAThreadThatBlocksTheStopSignals)
{
    sigset_t blocked, before;
    sigemptyset (&blocked);
    for (const int s : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        sigaddset (&blocked, s);
    pthread_sigmask (SIG_BLOCK, &blocked, &before);
    auto child = shell ("echo ready; exec sleep 30");
    pthread_sigmask (SIG_SETMASK, &before, nullptr);
    ASSERT_NE (child, nullptr);

    EXPECT_EQ (child->readLine(), std::optional<std::string> ("ready"));
    child->stop();
    EXPECT_EQ (child->readLine(), std::nullopt);
    EXPECT_EQ (child->wait(), 128 + SIGTERM);
    child->stop(); // harmless once it has ended
}

TEST (PosixDeviceRunner, NoChildOutlivesItsHandle)
{
    auto child = shell ("echo $$; exec sleep 30");
    ASSERT_NE (child, nullptr);
    const auto pid = std::stoi (child->readLine().value_or ("0"));
    ASSERT_GT (pid, 0);
    EXPECT_EQ (::kill (pid, 0), 0) << "running";
    child.reset();
    EXPECT_EQ (::kill (pid, 0), -1) << "still there after its handle went";
    EXPECT_EQ (errno, ESRCH);
}

TEST (PosixDeviceRunner, AProgramThatCannotBeStartedSaysWhy)
{
    std::string error;
    EXPECT_EQ (makeProcessRunner ("/nonexistent/zequpd")->start ({ "flash" }, error), nullptr);
    EXPECT_EQ (error, "No such file or directory");
}

} // namespace
