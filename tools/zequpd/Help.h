// The help texts of zequpd: each command's own (`zequpd COMMAND --help`) and the whole program's
// (`zequpd --help`), which the manual page zequpd(1) is made from at build time (help2man), so
// every command, option and exit status written here reaches the manual too.
#pragma once

#include <string>

namespace zeq::tool
{

/** The usage lines of every command, for usage errors and the start of `zequpd --help`. */
extern const char* const usageText;

/** Each command's help: its usage line, what it does, its options and its exit statuses. */
extern const char* const inspectHelp;
extern const char* const verifyHelp;
extern const char* const buildHelp;
extern const char* const devicesHelp;
extern const char* const flashHelp;

/** `zequpd --help`: the usage lines, what zequpd is for, its own options, then every command's
    help in turn (their usage lines as headings) and where to read more. Any thread. */
std::string programHelp();

} // namespace zeq::tool
