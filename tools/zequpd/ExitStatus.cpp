#include "ExitStatus.h"

#include "SystemWording.h"

#include <string>

namespace zeq::tool
{

const std::vector<ExitStatusRow>& exitStatusTable()
{
    static const std::string interrupted = std::string ("interrupted by ") + stopEventNames();
    static const std::vector<ExitStatusRow> table {
        { exitSuccess,
          "done: FILE is valid (inspect), verified (verify) or written (build), a ZEQ-470 or more "
          "listed (devices), the update completed (flash), the help or the version shown" },
        { exitFailed, "the update failed: the message names the step and the reply or time-out" },
        { exitUsage,
          "bad usage: an unknown command or option, a missing or malformed value, or (flash) "
          "several ZEQ-470s attached and none named with --device" },
        { exitInvalidFile,
          "FILE is not a valid update file, or it has no good signature from a trusted key where "
          "one is asked for (by a build that trusts signing keys, and by verify)" },
        { exitNoDevice, "no ZEQ-470 is attached (within --wait): nothing to do" },
        { exitNoAccess, "this user may not open the ZEQ-470 for reading and writing (the message says how to fix it)" },
        { exitInUse,
          "another program is using the ZEQ-470 (the updater's window or another zequpd); nothing was sent" },
        { exitOutputNotWritten, "done, but standard output could not be written (standard error says why)" },
        { exitDeclined, "the update was not confirmed at the question; nothing was sent" },
        { exitFileNotAccessible,
          "a file named on the command line cannot be read (or, for build, FILE cannot be written)" },
        { exitSomeFailed, "some of several ZEQ-470s were not updated (the summary names them); the others were" },
        { exitOldVersionAfter, "the update completed, but the device restarted with another version than the file's" },
        { exitInterrupted, interrupted.c_str() },
    };
    return table;
}

const char* exitStatusMeaning (ExitStatus status)
{
    for (const auto& row : exitStatusTable())
        if (row.status == status)
            return row.meaning;
    return "";
}

} // namespace zeq::tool
