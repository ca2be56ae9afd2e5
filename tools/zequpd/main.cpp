#include "Program.h"
#include "StandardStreams.h"
#include "Zequpd.h"

#include <iostream>

int main (int argc, char* argv[])
{
    zeq::tool::keepStandardDescriptors();
    zeq::tool::StandardOutputCheck output;

    const std::vector<std::string> args (argv + 1, argv + argc);
    const int status = zeq::tool::isDeviceCommand (args) ? zeq::tool::runDeviceCommandAsProgram (args)
                                                         : zeq::tool::runZequpd (args, std::cout, std::cerr);
    return output.finish (status, std::cerr);
}
