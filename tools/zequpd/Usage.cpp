/*
 * Writes what is shown in place of running a command and picks the exit status to match.
 * showWithoutRunning() answers help and version on out; other outcomes go to reportUsageError(),
 * which ends with the hint from tryHelpText().
 */
#include "Usage.h"

#include "CommandTable.h"
#include "ExitStatus.h"
#include "Help.h"
#include "JsonText.h"

#include <ostream>

namespace zeq::tool
{

std::string tryHelpText (Command command)
{
    const std::string name = commandName (command);
    // The space after the name is added only with a name, so that an empty one gives "zequpd
    // --help" with a single space.
    return "Try 'zequpd " + (name.empty() ? "" : name + " ") + "--help' for more information.\n";
}

int reportUsageError (Command command, const std::string& reason, bool json, std::ostream& out, std::ostream& err)
{
    if (json)
    {
        nlohmann::json doc;
        setResult (doc, "usage", exitUsage, reason);
        out << jsonText (doc) << "\n";
    }
    // Written with json too: err carries the reason for people, out the object for scripts.
    err << "zequpd: " << reason << "\n" << tryHelpText (command);
    return exitUsage;
}

int showWithoutRunning (const CommandLine& line, std::ostream& out, std::ostream& err)
{
    switch (line.outcome)
    {
        case CommandLine::Outcome::help: out << commandHelp (CommandTable(), line.command); return exitSuccess;
        case CommandLine::Outcome::version: out << programVersionText(); return exitSuccess;
        case CommandLine::Outcome::usageError:
        case CommandLine::Outcome::run: break;
    }
    return reportUsageError (line.command, line.reason, line.json, out, err);
}

} // namespace zeq::tool
