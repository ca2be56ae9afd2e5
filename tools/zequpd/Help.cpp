#include "Help.h"

#include "ProjectVersion.h"

#include <sstream>

namespace zeq::tool
{

namespace
{
/** Where an option's text begins. */
constexpr std::size_t optionTextColumn = 30;
/** Where an exit status's meaning begins. */
constexpr std::size_t statusTextColumn = 7;

/** text's words in lines of at most helpWidth columns: the first line after first (which
    takes its columns), the others indented by indent. Each line ends with a newline. */
std::string wrapped (const std::string& text, const std::string& first, std::size_t indent)
{
    std::istringstream words (text);
    std::string out = first, line = first.substr (first.rfind ('\n') + 1), word;
    bool empty = true;
    while (words >> word)
    {
        if (! empty && line.size() + 1 + word.size() > helpWidth)
        {
            out += "\n";
            line = std::string (indent, ' ');
            out += line;
            empty = true;
        }
        const std::string piece = (empty ? "" : " ") + word;
        out += piece;
        line += piece;
        empty = false;
    }
    return out + "\n";
}

/** Paragraphs (separated by an empty line) wrapped with indent, an empty line between them. */
std::string paragraphs (const std::string& text, std::size_t indent)
{
    std::string out;
    std::size_t begin = 0;
    while (begin < text.size())
    {
        auto end = text.find ("\n\n", begin);
        if (end == std::string::npos)
            end = text.size();
        out += (out.empty() ? "" : "\n")
               + wrapped (text.substr (begin, end - begin), std::string (indent, ' '), indent);
        begin = end + 2;
    }
    return out;
}

/** "  -o, --output=FILE", "      --json" (long names line up), "  -y, --yes". */
std::string optionNames (const OptionDescription& option)
{
    std::string names = "  ";
    if (option.names.front().rfind ("--", 0) == 0)
        names += "    ";
    for (std::size_t i = 0; i < option.names.size(); ++i)
        names += (i > 0 ? ", " : "") + option.names[i];
    if (! option.value.empty())
        names += (option.names.back().rfind ("--", 0) == 0 ? "=" : " ") + option.value;
    return names;
}

std::string optionLines (const std::vector<OptionDescription>& options)
{
    std::string out;
    for (const auto& option : options)
    {
        auto names = optionNames (option);
        if (names.size() + 2 > optionTextColumn)
            names += "\n" + std::string (optionTextColumn, ' ');
        else
            names.resize (optionTextColumn, ' ');
        out += wrapped (option.text, names, optionTextColumn);
    }
    return out;
}

std::string statusLine (ExitStatus status, const std::string& meaning)
{
    std::string number = "  " + std::to_string (static_cast<int> (status));
    number.resize (statusTextColumn, ' ');
    return wrapped (meaning, number, statusTextColumn);
}

std::string usageLines (const CommandTable& table)
{
    std::string out;
    for (const auto& command : table.commands())
        out += (out.empty() ? "Usage: " : "  or:  ") + command.usage() + "\n";
    return out + "  or:  zequpd COMMAND --help\n"
                     "  or:  zequpd --help | --version\n";
}

/** The commands that may end with status: "flash", "inspect, verify and flash", "every command". */
std::string commandsEndingWith (const CommandTable& table, ExitStatus status)
{
    std::vector<std::string> names;
    for (const auto& command : table.commands())
        for (const auto& s : command.statuses)
            if (s.status == status)
                names.push_back (command.name);
    if (names.size() == table.commands().size())
        return "every command";
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}
} // namespace

std::string commandHelp (const CommandTable& table, Command which)
{
    if (which == Command::none)
        return programHelp (table);
    const auto& command = table.command (which);
    std::string help = wrapped (command.usage(), "Usage: ", 2) + paragraphs (command.description, 0);
    help += "\nOptions:\n" + optionLines (command.options);
    if (! command.notes.empty())
        help += "\n" + paragraphs (command.notes, 0);
    help += "\nExit status:\n";
    for (const auto& s : command.statuses)
        help += statusLine (s.status, s.detail.empty() ? exitStatusMeaning (s.status) : s.detail);
    return help;
}

std::string programHelp (const CommandTable& table)
{
    const auto& program = table.command (Command::none);
    std::string help = usageLines (table) + paragraphs (program.description, 0);

    help += "\nCommands:\n";
    for (const auto& command : table.commands())
    {
        std::string name = "  " + command.name;
        name.resize (11, ' ');
        help += wrapped (command.summary, name, 11);
    }
    help += "\nOptions:\n" + optionLines (program.options) + "\n" + paragraphs (program.notes, 0);

    // Each command's part: its usage line as the heading and the paragraphs under it indented
    // (help2man makes the heading a subsection of the manual and the options its lists).
    for (const auto& command : table.commands())
    {
        help += "\n" + wrapped (command.usage() + ":", "", 2) + paragraphs (command.description, 2) + "\n"
                + optionLines (command.options);
        if (! command.notes.empty())
            help += "\n" + paragraphs (command.notes, 2);
    }

    help += "\nExit status (the same for every command):\n";
    for (const auto& row : exitStatusTable())
    {
        const auto commands = commandsEndingWith (table, row.status);
        help += statusLine (row.status, (commands == "every command" ? "" : "(" + commands + ") ") + row.meaning);
    }
    return help;
}

std::string programVersionText()
{
    return std::string ("zequpd ") + projectVersion + "\n"
           "Copyright (C) " + projectReleaseYear + " ZEQ-470 updater project\n"
           "License GPLv3: GNU GPL version 3 <https://www.gnu.org/licenses/gpl-3.0.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace zeq::tool
