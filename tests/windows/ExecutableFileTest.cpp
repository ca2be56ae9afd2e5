// Where the program finds itself on Windows: the module that holds its code, however it was
// started (by bare name through PATH, or by a relative path from another working folder).
#include "FileLocations.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

// Run only as a child of the next test: prints what the program takes for its own file.
TEST (WindowsFileLocations, DISABLED_PrintExecutableFile)
{
    std::printf ("executable=%s\n", getExecutableFile().getFullPathName().toRawUTF8());
}

TEST (WindowsFileLocations, ExecutableIsTheRealProgramHoweverStarted)
{
    // The toolkit's own answer, by its own means.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    ASSERT_TRUE (self.existsAsFile());
    EXPECT_EQ (getExecutableFile(), self);

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    const auto oldCwd = juce::File::getCurrentWorkingDirectory();
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto relative = self.getRelativePathFrom (elsewhere);

    struct Start
    {
        const char* how;
        juce::String command;
        juce::String pathFolder;
    };
    const Start starts[] = {
        { "bare name through PATH", self.getFileNameWithoutExtension(), self.getParentDirectory().getFullPathName() },
        { "relative path from another folder", relative, {} },
    };

    for (const auto& start : starts)
    {
        SCOPED_TRACE (start.how);
        const auto path = start.pathFolder.isEmpty() ? oldPath : start.pathFolder + ";" + oldPath;
        SetEnvironmentVariableW (L"PATH", path.toWideCharPointer());
        elsewhere.setAsCurrentWorkingDirectory();

        juce::ChildProcess child;
        const bool started = child.start (
            juce::StringArray { start.command, "--gtest_also_run_disabled_tests",
                                "--gtest_filter=WindowsFileLocations.DISABLED_PrintExecutableFile" });
        const auto output = started ? child.readAllProcessOutput() : juce::String();

        oldCwd.setAsCurrentWorkingDirectory();
        SetEnvironmentVariableW (L"PATH", oldPath.toWideCharPointer());

        ASSERT_TRUE (started) << start.command;
        EXPECT_TRUE (output.containsIgnoreCase ("executable=" + self.getFullPathName())) << output;
    }
}
