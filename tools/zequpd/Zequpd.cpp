/*
 * Sends a command line to the code that carries it out. The overloads build on each other: one
 * supplies the build's trusted keys, the next parses the arguments, and the last chooses by
 * outcome and then by command. A line that runs nothing is settled before its command is looked
 * at.
 */
#include "Zequpd.h"

#include "CommandTable.h"
#include "FileCommands.h"
#include "Usage.h"

#include <ostream>

namespace zeq::tool
{

std::string refusalReason (const std::string& path, const UpdateFileCheck& check)
{
    // A signature refusal is worded from check.signature, any other from the version, length and
    // problem.
    if (check.refusedForSignature())
        return signatureRefusalText (path, check.signature);
    return invalidReason (check.version, check.totalLength, check.problem);
}

int runZequpd (const CommandLine& line, std::ostream& out, std::ostream& err,
               const std::vector<signature::PublicKey>& keys)
{
    if (line.outcome != CommandLine::Outcome::run)
        return showWithoutRunning (line, out, err);
    switch (line.command)
    {
        case Command::inspect: return runInspect (line.inspect, out, err, keys);
        case Command::verify: return runVerify (line.verify, out, err, keys);
        case Command::build: return runBuild (line.build, out, err);
        // Named rather than left to a default, so that a compiler can warn about a new Command
        // without a case.
        case Command::devices:
        case Command::flash:
        case Command::help:
        case Command::none: break;
    }
    return reportUsageError (line.command, std::string (commandName (line.command)) + " needs the device layer",
                             line.json, out, err);
}

int runZequpd (const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::vector<signature::PublicKey>& keys)
{
    return runZequpd (parseCommandLine (args), out, err, keys);
}

int runZequpd (const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    return runZequpd (args, out, err, signature::trustedKeys());
}

} // namespace zeq::tool
