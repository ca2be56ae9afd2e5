// zequpd_completion: writes zequpd's bash completion from its command table at build time.
//   zequpd_completion TEMPLATE OUTPUT   the template (packaging/bash-completion/zequpd.in) filled in
//   zequpd_completion --options         every command's options, one command a line: COMMAND NAME...
//                                       (for the test that checks the manual page and the completion)
#include "BashCompletion.h"

#include <fstream>
#include <iostream>
#include <iterator>

int main (int argc, char* argv[])
{
    const zeq::tool::CommandTable table;
    if (argc == 2 && std::string (argv[1]) == "--options")
    {
        for (const auto& command : table.commands())
        {
            std::cout << command.name;
            for (const auto& option : command.options)
                for (const auto& name : option.names)
                    std::cout << " " << name;
            std::cout << "\n";
        }
        return std::cout.flush() ? 0 : 1;
    }
    if (argc != 3)
    {
        std::cerr << "usage: zequpd_completion TEMPLATE OUTPUT | --options\n";
        return 2;
    }
    std::ifstream in (argv[1], std::ios::binary);
    if (! in)
    {
        std::cerr << "zequpd_completion: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::ofstream out (argv[2], std::ios::binary);
    out << zeq::tool::bashCompletion (table, text);
    out.close();
    if (! out)
    {
        std::cerr << "zequpd_completion: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
