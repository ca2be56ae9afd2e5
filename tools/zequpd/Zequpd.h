// zequpd: inspect and build ZEQ470UP.upd update files (the device commands, devices and flash,
// are in DeviceCommands.h).
#pragma once

#include "Help.h"
#include "UpdateFile.h"
#include "UpdateFileCheck.h"
#include "Version.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace zeq::tool
{

/** Exit statuses of the file commands. */
enum ExitStatus
{
    exitValid = 0,       ///< inspect: the file is valid; build: the file was written; verify: signed by a trusted key
    exitInvalid = 1,     ///< inspect: the file was read and is not a valid update file (in a build with
                         ///< keys, also one without a trusted signature); verify: not verified
    exitUsage = 2        ///< unreadable file, bad arguments, or a file that could not be written
};


/** Why a checked file may not be sent: the signature refusal, or invalidReason (UpdateFileCheck.h). */
std::string refusalReason (const std::string& path, const UpdateFileCheck& check);

/** Runs zequpd's file commands (inspect, verify, build, help) with args (without the program
    name), writing results to out and one-line reasons to err. keys are the trusted keys (the
    build's, signature::trustedKeys(), in the program). Returns the exit status. Any thread; no
    toolkit. */
int runZequpd (const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::vector<signature::PublicKey>& keys);

/** As above with the build's trusted keys. */
int runZequpd (const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/** Whether args name a device command (devices, flash), which runZequpd does not run. */
bool isDeviceCommand (const std::vector<std::string>& args);

} // namespace zeq::tool
