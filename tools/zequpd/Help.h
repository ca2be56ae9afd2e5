// zequpd's help and version texts, written from the command table (CommandTable.h): each
// command's own (`zequpd COMMAND --help`, `zequpd help COMMAND`) and the whole program's
// (`zequpd --help`), from which help2man makes the manual page zequpd(1) at build time. Every line
// fits 80 columns.
#pragma once

#include "CommandTable.h"

#include <string>

namespace zeq::tool
{

/** The widest line of every help text. */
constexpr std::size_t helpWidth = 80;

/** One command's help: its usage line, what it does, its options, notes and exit statuses. For
    Command::none, programHelp. Any thread. */
std::string commandHelp (const CommandTable& table, Command command);

/** `zequpd --help`: the usage lines of every command, what zequpd is for, its commands and own
    options, each command's part (its usage line as the heading, what it does, its options) and
    the table of exit statuses with the commands that end with each. Any thread. */
std::string programHelp (const CommandTable& table);

/** `zequpd --version`: the name and version, the copyright and the licence, as GNU programs give
    them (help2man takes the first line for the manual's version, the rest for its COPYRIGHT). */
std::string programVersionText();

} // namespace zeq::tool
