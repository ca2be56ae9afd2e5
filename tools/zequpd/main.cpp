#include "Zequpd.h"

#include <iostream>

int main (int argc, char* argv[])
{
    return zeq::tool::runZequpd (std::vector<std::string> (argv + 1, argv + argc), std::cout, std::cerr);
}
