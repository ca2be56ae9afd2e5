/*
 * Sends device commands to the message-loop runner and other arguments to the file commands.
 */
#include "Program.h"
#include "Zequpd.h"

#include <iostream>

int main (int argc, char* argv[])
{
    // Starts past argv[0], since both runners take args without the program name.
    const std::vector<std::string> args (argv + 1, argv + argc);
    if (zeq::tool::isDeviceCommand (args))
        return zeq::tool::runDeviceCommandAsProgram (args);
    return zeq::tool::runZequpd (args, std::cout, std::cerr);
}
