// zequpd's bash completion, written from the command table (CommandTable.h) into the template
// packaging/bash-completion/zequpd.in at build time, so that it completes exactly the commands,
// options and values the parser takes.
#pragma once

#include "CommandTable.h"

#include <string>

namespace zeq::tool
{

/** The template with its placeholders filled from table: @COMMANDS@ (the command names),
    @COMMAND_PATTERN@ (the same as a case pattern), @PROGRAM_OPTIONS@ (zequpd's own options),
    @VALUE_CASES@ (a case line per option value: what completes it), @OPTION_CASES@ (a case line
    per command: its options) and @OPERAND_CASES@ (a case line per command: what completes its
    operands). Any thread. */
std::string bashCompletion (const CommandTable& table, std::string templateText);

} // namespace zeq::tool
