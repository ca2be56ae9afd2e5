/*
 * Prepares the streams, parses the arguments, runs the command with or without the device layer,
 * and lets the output check settle the exit status.
 */
#include "CommandTable.h"
#include "Program.h"
#include "StandardStreams.h"
#include "Zequpd.h"

#include <iostream>

int main (int argc, char* argv[])
{
    zeq::tool::prepareStandardStreams();
    zeq::tool::StandardOutputCheck output;

    const auto line = zeq::tool::parseCommandLine (zeq::tool::programArguments (argc, argv));
    const int status = zeq::tool::isDeviceCommand (line.command)
                           ? zeq::tool::runDeviceCommandAsProgram (line)
                           : zeq::tool::runZequpd (line, std::cout, std::cerr, zeq::signature::trustedKeys());
    // A device command's thread was joined before its status came back, as finish() requires.
    return output.finish (status, std::cerr);
}
