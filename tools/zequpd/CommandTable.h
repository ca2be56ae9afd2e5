// zequpd's command table: every command and option declared once (CommandTable.cpp). The
// declaration drives the parser (CLI11), the help (and so the manual page, which help2man makes
// from `zequpd --help`) and the bash completion; the tests read it to check all three.
#pragma once

#include "CommandLine.h"
#include "ExitStatus.h"

#include <string>
#include <vector>

namespace zeq::tool
{

/** What the bash completion offers for an option's value or an operand. */
enum class Completion
{
    nothing,        ///< a value to type: a number, a version (nothing to offer)
    updateFiles,    ///< *.upd files and folders
    publicKeyFiles, ///< *.pub files and folders
    anyFile,        ///< any file and folders
    devices,        ///< the paths `zequpd devices --json` lists
    commands        ///< zequpd's command names
};

/** One option as the table declares it. */
struct OptionDescription
{
    std::vector<std::string> names; ///< its names, short ones first: "-o", "--output"
    std::string value;              ///< the value's name ("FILE"); empty for a flag
    std::string text;               ///< what it does (one sentence, wrapped by the help)
    std::string wants;              ///< for a value: what it takes, as a usage error says ("a whole number of seconds")
    bool required = false;          ///< the command needs it (shown in the usage line)
    Completion completion = Completion::nothing;

    /** The name the usage line and the messages use: the first long name, else the first. */
    const std::string& mainName() const;
};

/** The command's operands (its arguments that are no options), as the table declares them. */
struct OperandDescription
{
    std::string name;  ///< as the usage line shows it: "FILE", "S1 S2 S3 S4 S5 S6 S7", "[COMMAND]"
    int least = 0;     ///< how many at least
    int most = 0;      ///< how many at most
    std::string wants; ///< as a usage error says it: "one update file"
    Completion completion = Completion::nothing;
};

/** One exit status of a command. */
struct CommandStatus
{
    ExitStatus status;
    std::string detail; ///< the command's own words for it; empty: the table's (ExitStatus.h)
};

/** One command as the table declares it. */
struct CommandDescription
{
    Command command = Command::none;
    std::string name;        ///< "flash"
    std::string summary;     ///< a few words for the list of commands
    std::string description; ///< what it does: paragraphs separated by an empty line, wrapped by the help
    std::vector<OptionDescription> options; ///< in the help's order, -h/--help last
    OperandDescription operand;
    std::string notes;                   ///< paragraphs after the options; may be empty
    std::vector<CommandStatus> statuses; ///< the exit statuses it may end with, in order

    /** The usage line without "Usage: ": "zequpd flash [OPTION]... FILE". */
    std::string usage() const;
};

/** The declaration of every command and option, and the parser it makes.

    Each table parses one command line (parse), since the parser fills the values of the table's
    own CommandLine. Any thread; a table is used by one thread at a time. */
class CommandTable
{
public:
    CommandTable();
    ~CommandTable();

    /** Reads args (without the program's name). Every outcome is returned, none is printed:
        --help or `help COMMAND` gives Outcome::help with the command whose help to show, a usage
        error Outcome::usageError with the reason. Call it once per table. */
    CommandLine parse (const std::vector<std::string>& args);

    /** Every command, in the help's order. */
    const std::vector<CommandDescription>& commands() const;

    /** The command's description; the program's own (Command::none: name "zequpd", its options
        -h and -V, no operand) for Command::none. */
    const CommandDescription& command (Command command) const;

private:
    struct Parser;
    Parser* parser;

    CommandTable (const CommandTable&) = delete;
    CommandTable& operator= (const CommandTable&) = delete;
};

/** Parses args with a table of its own (CommandTable::parse). */
CommandLine parseCommandLine (const std::vector<std::string>& args);

} // namespace zeq::tool
