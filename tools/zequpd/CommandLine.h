// A zequpd command line as the command table (CommandTable.h) read it: which command, with which
// options, or why it was not understood.
#pragma once

#include "FlashOptions.h"

#include <string>
#include <vector>

namespace zeq::tool
{

/** zequpd's commands. */
enum class Command
{
    none, ///< no command: the program's own options (--help, --version) or a usage error
    inspect,
    verify,
    build,
    devices,
    flash,
    help
};

struct InspectOptions
{
    bool json = false;
    std::string file;
};

struct VerifyOptions
{
    bool json = false;
    std::vector<std::string> keyFiles; ///< the public key files to trust; empty: the build's keys
    std::string file;
};

struct BuildOptions
{
    bool json = false;
    std::string version; ///< three decimal digits, "123" for 1.23 (checked)
    std::string output;
    std::vector<std::string> sectionVersions; ///< "K=HHHH" each (checked)
    std::vector<std::string> flags;           ///< a section number from 1 to 7 each (checked)
    std::vector<std::string> sectionFiles;    ///< seven
};

struct DevicesOptions
{
    bool json = false;
};

/** What a command line asks for. */
struct CommandLine
{
    enum class Outcome
    {
        run,       ///< run command with its options
        help,      ///< show the help of command (Command::none: the program's)
        version,   ///< show the version
        usageError ///< not understood: reason says why
    };

    Outcome outcome = Outcome::usageError;
    Command command = Command::none;
    std::string reason; ///< usageError: one line, without "zequpd: "
    bool json = false;  ///< --json was given to command (also on a usage error, so that it comes as JSON)

    InspectOptions inspect;
    VerifyOptions verify;
    BuildOptions build;
    DevicesOptions devices;
    FlashOptions flash;
};

/** The command's name on the command line ("flash"); empty for Command::none. */
const char* commandName (Command command);

/** Whether command works with the HID host (devices, flash): runDeviceCommand runs it. */
bool isDeviceCommand (Command command);

} // namespace zeq::tool
