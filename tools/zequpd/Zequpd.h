// zequpd: inspect and build ZEQ470UP.upd update files.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zeq::tool
{

/** Exit statuses of zequpd. */
enum ExitStatus
{
    exitValid = 0,       ///< inspect: the file is valid; build: the file was written
    exitInvalid = 1,     ///< inspect: the file was read and is not a valid update file
    exitUsage = 2        ///< unreadable file, bad arguments, or a file that could not be written
};

/** Runs zequpd with args (without the program name), writing results to out and one-line
    reasons to err. Returns the exit status. */
int runZequpd (const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace zeq::tool
