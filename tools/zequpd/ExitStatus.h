// zequpd's exit statuses: one number per meaning, the same for every command. The help, and so
// the manual page, lists them from exitStatusTable().
#pragma once

#include <vector>

namespace zeq::tool
{

/** Why a zequpd command ended. A number keeps its meaning for good: a new outcome takes a number
    of its own (the numbers from 10 to 125 are free for that). */
enum ExitStatus : int
{
    exitSuccess = 0,           ///< the command did what it was asked (each command says what that is)
    exitFailed = 1,            ///< flash: the transfer ended with an error
    exitUsage = 2,             ///< the command line does not say what to do: an unknown command or
                               ///< option, a missing or malformed value, several devices and none named
    exitInvalidFile = 3,       ///< not a valid update file, or no good signature from a trusted key
    exitNoDevice = 4,          ///< no ZEQ-470 attached: nothing to do
    exitNoAccess = 5,          ///< the device may not be opened for reading and writing
    exitInUse = 6,             ///< another program holds the device
    exitOutputNotWritten = 7,  ///< succeeded, but standard output could not be written (StandardStreams.h)
    exitDeclined = 8,          ///< flash: the user did not confirm the update at the question
    exitFileNotAccessible = 9, ///< a file named on the command line cannot be read, or build's output written
    exitSomeFailed = 10,       ///< flash of several devices: some of them were not updated (the summary names them)
    exitOldVersionAfter = 11,  ///< flash: the device came back from its restart with another version than the file's
    exitInterrupted = 130      ///< stopped by the system's stop events (StopRequest: SIGINT ... on POSIX
                               ///< systems, Ctrl+C ... on Windows)
};

/** One row of the table of exit statuses. */
struct ExitStatusRow
{
    ExitStatus status;
    const char* meaning; ///< what it means, for every command that may end with it
};

/** Every exit status with its meaning, in the order of the numbers. */
const std::vector<ExitStatusRow>& exitStatusTable();

/** The meaning of status in exitStatusTable(). */
const char* exitStatusMeaning (ExitStatus status);

} // namespace zeq::tool
