// What zequpd prints when it runs no command: the help, the version, or a usage error.
#pragma once

#include "CommandLine.h"

#include <iosfwd>
#include <string>

namespace zeq::tool
{

/** "Try 'zequpd flash --help' for more information." ("zequpd --help" for Command::none). */
std::string tryHelpText (Command command);

/** A usage error: "zequpd: REASON" and the tryHelpText line on err; with json also one JSON
    object on out ({"status": "usage", "exit": 2, "reason": REASON}). Returns exitUsage. */
int reportUsageError (Command command, const std::string& reason, bool json, std::ostream& out, std::ostream& err);

/** Prints what a command line that runs no command asks for (Outcome::help, version or
    usageError) and returns its exit status. Any thread; no toolkit. */
int showWithoutRunning (const CommandLine& line, std::ostream& out, std::ostream& err);

} // namespace zeq::tool
