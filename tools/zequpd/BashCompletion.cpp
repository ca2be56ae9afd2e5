/*
 * Generates the shell text for the template's placeholders: lists of names, and case lines that
 * pick a completer by command. One pass over the commands gathers the value, option and operand
 * lines, and the placeholders are replaced after that. The completers are calls to shell
 * functions, so the template has to define them under the names used here.
 */
#include "BashCompletion.h"

namespace zeq::tool
{

namespace
{
std::string commandNames (const CommandTable& table, const char* separator)
{
    std::string names;
    for (const auto& command : table.commands())
        names += (names.empty() ? "" : separator) + command.name;
    return names;
}

std::string optionNames (const CommandDescription& command)
{
    std::string names;
    for (const auto& option : command.options)
        for (const auto& name : option.names)
            names += (names.empty() ? "" : " ") + name;
    return names;
}

/** The shell words that complete a value or an operand (the template's functions). */
std::string completer (const CommandTable& table, Completion completion)
{
    switch (completion)
    {
        case Completion::updateFiles: return "_zequpd_files '*.upd'";
        case Completion::publicKeyFiles: return "_zequpd_files '*.pub'";
        case Completion::anyFile: return "_zequpd_files";
        case Completion::devices: return "_zequpd_reply \"$(_zequpd_devices \"${COMP_WORDS[0]}\")\"";
        case Completion::commands: return "_zequpd_reply " + commandNames (table, " ");
        case Completion::nothing: break;
    }
    // The shell's no-op. A value line goes on with "; return 0", which would be a syntax error
    // with no command before it.
    return ":"; // a value to type: nothing to offer
}

void replace (std::string& text, const std::string& placeholder, const std::string& value)
{
    // The search goes on behind the inserted value, so a value containing its own placeholder
    // cannot loop. The placeholder must not be empty.
    for (auto at = text.find (placeholder); at != std::string::npos; at = text.find (placeholder, at + value.size()))
        text.replace (at, placeholder.size(), value);
}
} // namespace

std::string bashCompletion (const CommandTable& table, std::string templateText)
{
    std::string values, options, operands;
    for (const auto& command : table.commands())
    {
        for (const auto& option : command.options)
        {
            if (option.value.empty())
                continue;
            std::string pattern;
            // Names -d and --device of a command flash would give "flash:-d | flash:--device". The
            // command in front lets the same option name complete differently per command.
            for (const auto& name : option.names)
                pattern += (pattern.empty() ? "" : " | ") + command.name + ":" + name;
            values += "        " + pattern + ") " + completer (table, option.completion) + "; return 0 ;;\n";
        }
        options += "            " + command.name + ") _zequpd_reply " + optionNames (command) + " ;;\n";
        if (! command.operand.name.empty())
            operands += "        " + command.name + ") " + completer (table, command.operand.completion) + " ;;\n";
    }

    replace (templateText, "@COMMANDS@", commandNames (table, " "));
    replace (templateText, "@COMMAND_PATTERN@", commandNames (table, " | "));
    replace (templateText, "@PROGRAM_OPTIONS@", optionNames (table.command (Command::none)));
    // The newline is part of the placeholder because each case line brings its own; with no case
    // lines, no line end is left behind.
    replace (templateText, "@VALUE_CASES@\n", values);
    replace (templateText, "@OPTION_CASES@\n", options);
    replace (templateText, "@OPERAND_CASES@\n", operands);
    return templateText;
}

} // namespace zeq::tool
