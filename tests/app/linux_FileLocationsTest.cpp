// Where the program finds itself on Linux: the kernel's record, however the program was started.
#include "FileLocations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

TEST (FileLocations, ExecutableIsThisProgram)
{
    EXPECT_EQ (getExecutableFile(), juce::File ("/proc/self/exe").getLinkedTarget());
    EXPECT_EQ (getSpecialLocation (juce::File::currentExecutableFile), getExecutableFile());
    EXPECT_EQ (getSpecialLocation (juce::File::currentApplicationFile), getExecutableFile());
    EXPECT_EQ (getSpecialLocation (juce::File::userHomeDirectory),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory));
}

// Run only as a child of the next test: prints what the program takes for its own file.
TEST (FileLocations, DISABLED_PrintExecutableFile)
{
    std::printf ("executable=%s\n", getExecutableFile().getFullPathName().toRawUTF8());
}

// Started by its bare name through PATH, or through an absolute symlink in another folder (a
// launcher in /usr/bin pointing into /opt), from another working folder, the program must still
// find its own real folder (where the update file lies), not the working folder or the link's.
TEST (FileLocations, ExecutableIsTheRealProgramHoweverStarted)
{
    const auto self = juce::File ("/proc/self/exe").getLinkedTarget();
    const auto links = juce::File::createTempFile ("zeq-launcher");
    ASSERT_TRUE (links.createDirectory());
    const auto link = links.getChildFile ("zeq-updater");
    ASSERT_EQ (::symlink (self.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    const auto oldCwd = juce::File::getCurrentWorkingDirectory();

    struct Start
    {
        const char* how;
        juce::String command;
        juce::String pathFolder;
    };
    const Start starts[] = {
        { "bare name through PATH", self.getFileName(), self.getParentDirectory().getFullPathName() },
        { "absolute symlink", link.getFullPathName(), {} },
        { "symlink by name through PATH", link.getFileName(), links.getFullPathName() },
    };

    for (const auto& start : starts)
    {
        SCOPED_TRACE (start.how);
        setenv ("PATH", (start.pathFolder.isEmpty() ? oldPath : start.pathFolder + ":" + oldPath).toRawUTF8(), 1);
        juce::File ("/").setAsCurrentWorkingDirectory();

        juce::ChildProcess child;
        const bool started = child.start (
            juce::StringArray { start.command, "--gtest_also_run_disabled_tests",
                                "--gtest_filter=FileLocations.DISABLED_PrintExecutableFile" });
        const auto output = started ? child.readAllProcessOutput() : juce::String();

        oldCwd.setAsCurrentWorkingDirectory();
        setenv ("PATH", oldPath.toRawUTF8(), 1);

        ASSERT_TRUE (started);
        EXPECT_TRUE (output.contains ("executable=" + self.getFullPathName() + "\n")) << output;
    }
    links.deleteRecursively();
}
