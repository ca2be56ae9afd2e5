// zequpd: what runs without a device. The command line read by the command table
// (CommandTable.h); the help, the version and usage errors (Usage.h); the file commands inspect,
// verify and build (FileCommands.h). The device commands, devices and flash, are in
// DeviceCommands.h.
#pragma once

#include "CommandLine.h"
#include "ExitStatus.h"
#include "UpdateFileCheck.h"
#include "signature/TrustedKeys.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace zeq::tool
{

/** Why a checked file may not be sent: the signature refusal, or invalidReason (UpdateFileCheck.h). */
std::string refusalReason (const std::string& path, const UpdateFileCheck& check);

/** Carries out line, writing results to out and reasons to err: the help, the version, a usage
    error, or a file command (inspect, verify, build). keys are the trusted keys (the build's,
    signature::trustedKeys(), in the program). A device command to run is runDeviceCommand's
    (DeviceCommands.h): given one, this returns exitUsage. Returns the exit status. Any thread;
    no toolkit. */
int runZequpd (const CommandLine& line, std::ostream& out, std::ostream& err,
               const std::vector<signature::PublicKey>& keys);

/** As above with the command line args (without the program name). */
int runZequpd (const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::vector<signature::PublicKey>& keys);

/** As above with the build's trusted keys. */
int runZequpd (const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace zeq::tool
