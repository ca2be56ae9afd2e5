/*
 * Declares the zequpd command line in one place and turns an argument list into a CommandLine
 * value. Parser::declare() runs in the constructor; its helpers record the text that the help
 * shows and bind the same names to CLI11, which writes option values straight into the shared
 * values member. parse() then splits off what follows "--", runs CLI11 on the rest, and checks
 * unknown words, required options and operand counts itself, so that those errors come in this
 * tool's wording. Operands move into values last, once their count is known to be right. The free
 * functions and CommandTable are thin layers over that Parser, which must stay at one address
 * because CLI11 holds references into it.
 */
#include "CommandTable.h"

#include "SystemWording.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>

namespace zeq::tool
{

// The returned word is both the name registered with CLI11 and the one commandNamed() looks up, so
// changing one here changes what users type. Command::none gives an empty string, which matches no
// declared command.
const char* commandName (Command command)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a command is added.
    switch (command)
    {
        case Command::inspect: return "inspect";
        case Command::verify: return "verify";
        case Command::build: return "build";
        case Command::devices: return "devices";
        case Command::flash: return "flash";
        case Command::help: return "help";
        case Command::none: break;
    }
    return "";
}

// A new command that talks to a device has to be added here by hand; nothing in the table derives
// it.
bool isDeviceCommand (Command command)
{
    return command == Command::devices || command == Command::flash;
}

// The rfind with position 0 is a prefix test, so {"-o", "--output"} gives "--output". names must
// hold at least one entry, since front() of an empty vector is undefined. The result refers into
// names and lasts as long as the description does.
const std::string& OptionDescription::mainName() const
{
    for (const auto& name : names)
        if (name.rfind ("--", 0) == 0)
            return name;
    return names.front();
}

// Builds the line from left to right: required options, then a single "[OPTION]..." for the rest,
// then the operand. For build that gives "zequpd build --version NNN -o FILE [OPTION]... S1 S2 S3
// S4 S5 S6 S7".
std::string CommandDescription::usage() const
{
    std::string line = command == Command::none ? "zequpd" : "zequpd " + name;
    bool optional = false;
    for (const auto& option : options)
    {
        // A required option appears under its first name, not mainName(), hence "-o FILE" rather
        // than "--output FILE".
        if (option.required)
            line += " " + option.names.front() + (option.value.empty() ? "" : " " + option.value);
        // --help does not count as optional here, because every command has it and the marker
        // would then say nothing. The help command, with no other option, so reads "zequpd help
        // [COMMAND]".
        optional = optional || (! option.required && option.mainName() != "--help");
    }
    // The program itself (Command::none) gets no marker and has no operand, so its line is just
    // "zequpd".
    if (optional && command != Command::none)
        line += " [OPTION]...";
    if (! operand.name.empty())
        line += " " + operand.name;
    return line;
}

namespace
{
bool allDigits (const std::string& text)
{
    // The test for empty text is needed: find_first_not_of also returns npos when there is nothing
    // to search.
    return ! text.empty() && text.find_first_not_of ("0123456789") == std::string::npos;
}

/** A --wait or --verify value: a whole number of seconds. */
bool isSeconds (const std::string& text)
{
    // Six digits cap the value at 999999, which fits a 32-bit int, so the later conversion cannot
    // overflow one. Zero passes; a sign, a space or a decimal point does not.
    return allDigits (text) && text.size() <= 6;
}

// Exactly one character, so "0", "8" and "07" are refused.
bool isSectionNumber (const std::string& text)
{
    return text.size() == 1 && text[0] >= '1' && text[0] <= '7';
}

// The form is K=HHHH, six characters in all: "3=01AF" passes, while "8=01AF" and "3=1AF" fail. The
// length is tested first, which is what makes the access to text[1] and the search from position 2
// valid.
bool isSectionVersion (const std::string& text)
{
    return text.size() == 6 && isSectionNumber (text.substr (0, 1)) && text[1] == '='
           && text.find_first_not_of ("0123456789abcdefABCDEF", 2) == std::string::npos;
}

// "123" and "001" pass; "12", "1.23" and "000" do not.
bool isUpdateVersion (const std::string& text)
{
    return text.size() == 3 && allDigits (text) && text != "000";
}

// Makes the comma-separated form in which CLI11 takes an option's names, for example
// "-o,--output".
std::string joined (const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

/** What a usage error names first in the arguments a parser did not take: an option it does
    not know, or else an argument too many. */
std::string unknownArgument (const std::vector<std::string>& remaining, const std::string& where)
{
    // An option anywhere in the list wins over an earlier plain word. The size test leaves a lone
    // "-" to count as an ordinary argument. The caller must pass a non-empty list, because the
    // fallback below reads its front; an empty where means that no command was reached.
    for (const auto& arg : remaining)
        if (arg.size() > 1 && arg[0] == '-')
            return "unknown option " + arg;
    return where.empty() ? "unknown command " + remaining.front() : where + " takes no argument " + remaining.front();
}
} // namespace

//==============================================================================
struct CommandTable::Parser
{
    CLI::App app { "", "zequpd" };
    // The targets of the options live in here, and CLI11 keeps references to them from declare()
    // on. Results leave as copies of it.
    CommandLine values;
    std::vector<CommandDescription> commands;
    CommandDescription program;

    struct Declared
    {
        // Not owned: the subcommand belongs to the app above.
        CLI::App* app = nullptr;
        // CLI11 collects the words that are no options here; parse() appends those after "--"
        // before it counts them.
        std::vector<std::string> operands;
        std::function<void (std::vector<std::string>&)> takeOperands; ///< moves the checked operands into values
        std::map<const OptionDescription*, CLI::Option*> options;
    };
    // A std::map keeps its elements in place when others are inserted. The reference to operands
    // that CLI11 holds depends on this; a container that moves its elements would leave it
    // dangling.
    std::map<Command, Declared> declared;

    Parser() { declare(); }

    //==============================================================================
    // The declaration: every command and option of zequpd, in the help's order.
    void declare()
    {
        // Set before the commands are added, since CLI11 copies the help flag into a subcommand
        // when that is created. The version flag is not copied, which leaves build free to have a
        // --version of its own.
        app.set_help_flag ("-h,--help", "show this help and exit");
        // The text is a formality: parse() catches the version request and returns an outcome, so
        // this string reaches nobody.
        app.set_version_flag ("-V,--version", std::string ("version"));
        // Zero is allowed so that parse() can word a missing command itself. The maximum of one
        // matters for `help flash`: once help is matched, CLI11 no longer takes "flash" for a
        // command, and it arrives as an operand.
        app.require_subcommand (0, 1);
        // Unknown words are kept in remaining() instead of raising an error, and parse() describes
        // them through unknownArgument().
        app.allow_extras();
        // One command line on every system: on Windows CLI11 would take "/x" for an option by
        // default, and so a file named by a path from the root ("/upd/ZEQ470UP.upd") for none.
        // Inherited by the commands, which are declared after it.
        app.allow_windows_style_options (false);
        // command() returns references into this vector. Six commands are declared, so the
        // reserved room is enough; raise it if the number ever passes eight.
        commands.reserve (8); // each command's description stays where it is while the next is declared
        program.name = "zequpd";
        program.description =
            "zequpd inspects and builds update files for the ZEQ-470 (ZEQ470UP.upd), lists the attached ZEQ-470s "
            "and updates one from a terminal, on the updater's own code: the same validation of the update file, "
            "the same device layer and the same transfer as the updater's window (zeq-updater).";
        // These entries serve the help and optionNamed(). The parser's own flags are those set
        // above, so a change of names has to be made in both places.
        program.options = { { { "-h", "--help" },
                              "",
                              "show this help and exit (COMMAND --help, or help COMMAND: "
                              "one command's help)" },
                            { { "-V", "--version" }, "", "show the version and exit" } };
        program.notes =
            "Whatever succeeds (exit status 0) but cannot write its standard output, the help and the "
            "version included, exits with 7 instead and says why on standard error, e.g. \"zequpd: "
            "cannot write standard output: No space left on device\". A command that fails keeps its "
            "own exit status.";
        program.statuses = { { exitSuccess, "" } };

        auto& inspect = command (
            Command::inspect, "check an update file and show what it holds",
            "Checks the update file FILE as the updater does and prints whether it is valid, its version, the result "
            "the updater computes and, for a valid file, the version, length, CRC and flag of each of its seven "
            "sections; for an invalid one the reason (\"problem: ...\"). In a build that trusts signing keys, "
            "FILE.minisig must be a good signature of FILE by one of them: the signature's state, key id and trusted "
            "comment are shown (\"signature: ...\"); a build without keys says \"signature: not checked, this build "
            "trusts no key\".");
        // This target is set by CLI11 as it parses; values.json is filled separately by parse(),
        // so that it also holds when parsing fails.
        flag (inspect, { { "--json" }, "", "print the same as one JSON object" }, values.inspect.json);
        // front() is valid because parse() calls this only after checking the count against the
        // least and most given here, both 1.
        operand (inspect, { "FILE", 1, 1, "one update file", Completion::updateFiles },
                 [this] (auto& operands) { values.inspect.file = operands.front(); });
        inspect.statuses = { { exitSuccess, "FILE is a valid update file" },
                             { exitUsage, "" },
                             { exitInvalidFile, "" },
                             { exitOutputNotWritten, "" },
                             { exitFileNotAccessible, "" } };

        auto& verify = command (
            Command::verify, "check an update file's signature",
            "Checks that FILE is a valid update file and that FILE.minisig, beside it, is a minisign signature of it "
            "by a trusted key: the keys this zequpd was built with, or those named with --key. For release scripts; "
            "vendors sign with minisign -S.");
        // No check function is passed, so the parser accepts any text as a file name. Repeated
        // options add to keyFiles in the order given.
        option (verify,
                { { "--key" },
                  "PUBLIC_KEY_FILE",
                  "trust this minisign public key file instead of the "
                  "built-in keys (may be given more than once)",
                  "a minisign public key file",
                  false,
                  Completion::publicKeyFiles },
                values.verify.keyFiles);
        flag (verify, { { "--json" }, "", "print the result as one JSON object" }, values.verify.json);
        operand (verify, { "FILE", 1, 1, "one update file", Completion::updateFiles },
                 [this] (auto& operands) { values.verify.file = operands.front(); });
        verify.statuses = { { exitSuccess, "verified (the key id and the trusted comment are printed)" },
                            { exitUsage, "" },
                            { exitInvalidFile,
                              "not verified: an invalid file, no or a bad signature, another key, or "
                              "no key to trust" },
                            { exitOutputNotWritten, "" },
                            { exitFileNotAccessible, "FILE, its signature or a key file cannot be read" } };

        auto& build = command (
            Command::build, "write an update file from seven sections",
            "Writes the update file FILE from the firmware of the seven sections, read from the files S1 to S7 (an "
            "empty file makes an empty section; at least one must hold data). FILE is written beside itself under a "
            "temporary name and renamed, so a failure never leaves a partial file.");
        // Separate from the program's --version: after the word build it takes a value, before it
        // the program's flag applies. The `true` marks it required, which parse() enforces.
        option (build,
                { { "--version" },
                  "NNN",
                  "the update's version as three decimal digits, 123 for 1.23 (not 000)",
                  "three decimal digits other than 000, e.g. 123 for 1.23",
                  true },
                values.build.version, isUpdateVersion);
        option (build,
                { { "-o", "--output" },
                  "FILE",
                  "the update file to write",
                  "the name of the file to write",
                  true,
                  Completion::updateFiles },
                values.build.output);
        // Only the form is checked. The text is stored whole, and naming the same section twice
        // passes here.
        option (build,
                { { "--section-version" },
                  "K=HHHH",
                  "section K's version (K from 1 to 7) as four hexadecimal "
                  "digits; 0000 when not given",
                  "K=HHHH with K from 1 to 7 and four hexadecimal digits" },
                values.build.sectionVersions, isSectionVersion);
        option (build,
                { { "--flag" },
                  "K",
                  "set section K's flag (\"Y\"), which the device alone interprets",
                  "a section number from 1 to 7" },
                values.build.flags, isSectionNumber);
        flag (build, { { "--json" }, "", "print the result as one JSON object" }, values.build.json);
        // The order on the command line is kept, so the file of section K ends up at index K - 1.
        operand (build, { "S1 S2 S3 S4 S5 S6 S7", 7, 7, "seven section data files", Completion::anyFile },
                 [this] (auto& operands) { values.build.sectionFiles = operands; });
        build.statuses = { { exitSuccess, "FILE was written" },
                           { exitUsage, "" },
                           { exitOutputNotWritten, "" },
                           { exitFileNotAccessible, "a section file cannot be read, or FILE cannot be written" } };

        // No operand is declared for this command, so its least and most stay 0 and its
        // takeOperands stays empty. parse() relies on both.
        auto& devices = command (
            Command::devices, "list the attached ZEQ-470s",
            "Lists every attached ZEQ-470: its path, its USB port path (the chain of ports as the system names "
            "the USB device, e.g. 1-2.3; it stays the same when the device restarts) and its serial number when "
            "the system tells them, its firmware version as the updater shows it, and whether this user may open "
            "it for reading and writing (and when not, how to fix that). zequpd flash --device takes any of the "
            "three names.");
        flag (devices, { { "--json" }, "", "print one JSON object" }, values.devices.json);
        devices.notes = accessNote();
        devices.statuses = { { exitSuccess, "at least one ZEQ-470 is attached" },
                             { exitUsage, "" },
                             { exitNoDevice, "no ZEQ-470 is attached: nothing to list" },
                             { exitOutputNotWritten, "" },
                             { exitInterrupted, "" } };

        auto& flash = command (
            Command::flash,
            "update the attached ZEQ-470, several at once, or each as it is "
            "plugged in",
            "Updates the firmware of the attached ZEQ-470 from the update file FILE, as the updater's window does: "
            "the same validation of the file, the same device layer and the same transfer.\n\n"
            "With --all, or --device given more than once, it updates every selected device at once, each in a "
            "process of its own, so that one device failing, unplugged or stalled does not stop or slow the "
            "others; it asks once for all of them, shows one progress line per device (labelled by its port "
            "path) and ends with a line per device and a summary. With --each (station mode) it waits for "
            "ZEQ-470s and updates each as it is plugged in, alongside those in progress, until it is stopped "
            "(Ctrl+C) or --count devices are done; a device that stays plugged after its update (also across "
            "its restart) is not updated again, one unplugged and plugged in again is.");
        // The table checks options one at a time. How they combine, such as --each with --yes, is
        // not looked at in parse().
        flag (flash,
              { { "-y", "--yes" },
                "",
                "update without asking (required when standard input is not a terminal, "
                "and with --each)" },
              values.flash.yes);
        option (flash,
                { { "--wait" },
                  "SECONDS",
                  "wait up to SECONDS for the device to be plugged in (default: no wait)",
                  "a whole number of seconds" },
                values.flash.waitSeconds, isSeconds);
        // The check refuses an empty selector and a bare prefix: "port:" fails, "port:1-2.3"
        // passes. Whether such a device exists is not known at this stage.
        option (
            flash,
            { { "--device" },
              "SELECTOR",
              "the device to update: its path (/dev/hidraw3, or path:/dev/hidraw3), "
              "port:PORT (its USB port path, 1-2.3) or serial:SERIAL, as zequpd devices lists them; needed when several "
              "ZEQ-470s are attached; may be given more than once (the devices are updated at once). A "
              "selector that names no device or several is refused and nothing is sent",
              "a device: its path, port:PORT or serial:SERIAL",
              false,
              Completion::devices },
            values.flash.devices,
            [] (const std::string& s) { return ! s.empty() && s != "port:" && s != "serial:" && s != "path:"; });
        flag (flash, { { "--all" }, "", "update every attached ZEQ-470 (with --device: every one named) at once" },
              values.flash.all);
        flag (flash,
              { { "--each" },
                "",
                "station mode: update each ZEQ-470 as it is plugged in, until stopped or "
                "--count are done (needs --yes)" },
              values.flash.each);
        // Up to six digits, as for the seconds, which keeps the number within 0 to 999999.
        option (flash,
                { { "--count" },
                  "N",
                  "with --each: end once N devices are done (default: until stopped)",
                  "a whole number of devices" },
                values.flash.count, [] (const std::string& s) { return allDigits (s) && s.size() <= 6; });
        // The default is not set here. Without the option the target keeps the value that
        // CommandLine starts with, so the 10 in this text has to agree with that.
        option (flash,
                { { "--verify" },
                  "SECONDS",
                  "after the update, wait up to SECONDS for the device to restart and "
                  "check that it reports the file's version (default 10: firmware services wait about 10 s for "
                  "a device to come back once its new firmware starts; 0: no check). Not back in time is "
                  "still complete, since a ZEQ-470 need not restart",
                  "a whole number of seconds" },
                values.flash.verifySeconds, isSeconds);
        flag (flash,
              { { "--if-older" },
                "",
                "update only a device whose version is lower than the file's; one already "
                "current or newer is reported so and sent nothing" },
              values.flash.ifOlder);
        flag (flash,
              { { "--json" },
                "",
                "one JSON object per line on standard output for each event: found, start, "
                "section (accepted or declined), progress, finish, verify, result (one per device), then a "
                "summary; each names its device" },
              values.flash.json);
        flag (flash,
              { { "--plain" },
                "",
                "for screen readers: plain lines only, the progress at every 10 %; also when "
                "TERM is dumb" },
              values.flash.plain);
        operand (flash, { "FILE", 1, 1, "one update file", Completion::updateFiles },
                 [this] (auto& operands) { values.flash.file = operands.front(); });
        flash.notes = std::string (stopEventNames()) + " during the transfer stops it as the window's quit "
                      "does: no packet is sent after the stop, and the device can be updated again. With several "
                      "devices every one is stopped so and reported. In station mode a stop while no device is in "
                      "progress is its normal end.\n\n"
                      "The check after the update watches for the device on the same port path (or, with none, the "
                      "same serial number); its node path may change. In station mode it also tells the device's "
                      "restart from a new plug: with --verify 0 a device that restarts after its update is taken "
                      "for a new one and updated again (--if-older then sends it nothing).";
        flash.statuses = { { exitSuccess,
                             "every device completed (or, with --if-older, was current or newer already)" },
                           { exitFailed, "" },
                           { exitUsage,
                             "bad usage, several ZEQ-470s attached and none named with --device (or "
                             "--all), or a --device that names no device or several" },
                           { exitInvalidFile,
                             "FILE is not a valid update file, or (in a build that trusts signing "
                             "keys) FILE.minisig is missing or not a good signature from a trusted "
                             "key; nothing was sent" },
                           { exitNoDevice, "" },
                           { exitNoAccess, "" },
                           { exitInUse, "" },
                           { exitOutputNotWritten,
                             "the update completed, but its report could not be written to "
                             "standard output" },
                           { exitDeclined, "" },
                           { exitFileNotAccessible, "FILE or its signature cannot be read" },
                           { exitSomeFailed, "" },
                           { exitOldVersionAfter, "" },
                           { exitInterrupted, "" } };

        auto& help = command (
            Command::help, "show a command's help",
            "Shows the help of COMMAND, or without one the help of zequpd and all its commands (as --help).");
        // Replaces values.command, which until then is Command::help, by the command asked about.
        // Both a missing and an unknown name give Command::none; parse() tells them apart by
        // looking at operands, which therefore must be left intact here.
        operand (help, { "[COMMAND]", 0, 1, "one command", Completion::commands }, [this] (auto& operands) {
            values.command = operands.empty() ? Command::none : commandNamed (operands.front());
        });
        help.statuses = { { exitSuccess, "the help was shown" }, { exitUsage, "" }, { exitOutputNotWritten, "" } };

        // Done after all the declarations so that help comes last in each list. It only adds the
        // description, as the parser already has the flag.
        for (auto& d : commands)
            addHelpOption (d);
    }

    //==============================================================================
    // The declaration's parts: each records what the help and the completion show and hands the
    // same to the parser.

    CommandDescription& command (Command which, std::string summary, std::string description)
    {
        // The entry is added first and filled in place, so the returned reference is the stored
        // description that flag(), option() and operand() go on to extend.
        commands.push_back ({});
        auto& d = commands.back();
        d.command = which;
        d.name = commandName (which);
        d.summary = std::move (summary);
        d.description = std::move (description);
        // Creates the command's entry in declared; the other helpers look it up by d.command and
        // need the app pointer set here.
        declared[which].app = app.add_subcommand (d.name, d.summary);
        declared[which].app->allow_extras();
        return d;
    }

    /** The -h/--help every command has: the parser gives each the program's. Last in the help. */
    static void addHelpOption (CommandDescription& d)
    {
        d.options.push_back ({ { "-h", "--help" }, "", "show this help and exit" });
    }

    // target must live as long as the parser, as CLI11 writes to it during parse(). With the
    // override disabled, "--json=false" is an error, which reasonOf() words as "--json takes no
    // value".
    void flag (CommandDescription& d, OptionDescription o, bool& target)
    {
        d.options.push_back (std::move (o));
        declared[d.command]
            .app->add_flag (joined (d.options.back().names), target, d.options.back().text)
            ->disable_flag_override();
    }

    // Value follows the target, so a number, a string or a list all go through here. Being
    // required is not passed on to CLI11: parse() tests it. An empty valid means that no check is
    // added.
    template <typename Value>
    void option (CommandDescription& d, OptionDescription o, Value& target,
                 std::function<bool (const std::string&)> valid = {})
    {
        d.options.push_back (std::move (o));
        // Refers to the stored copy, because o has been moved from. It holds only until the next
        // option is added.
        const auto& declaredOption = d.options.back();
        auto* option = declared[d.command].app->add_option (joined (declaredOption.names), target, declaredOption.text);
        option->type_name (declaredOption.value);
        // Without this, a list target would go on taking words: in `verify --key k.pub FILE` the
        // operand FILE would be read as a second key file.
        option->allow_extra_args (false); // a repeated option takes one value each time
        // A CLI11 validator signals failure by a non-empty string. The word "invalid" is only that
        // signal, since reasonOf() replaces it by the option's wants text. valid is captured by
        // copy because the parameter is gone when parsing starts.
        if (valid)
            option->check (CLI::Validator (
                [valid] (std::string& value) { return valid (value) ? std::string() : std::string ("invalid"); },
                declaredOption.value));
    }

    // The parser is told to accept any number of operands, so that a wrong count is found and
    // worded by parse(), which also has those after "--" to add.
    void operand (CommandDescription& d, OperandDescription o, std::function<void (std::vector<std::string>&)> take)
    {
        d.operand = std::move (o);
        auto& entry = declared[d.command];
        entry.app->add_option ("operands", entry.operands, d.operand.name)->expected (0, INT_MAX);
        entry.takeOperands = std::move (take);
    }

    //==============================================================================
    Command commandNamed (const std::string& name) const
    {
        // The match is exact, with no abbreviations and no folding of case.
        for (const auto& d : commands)
            if (d.name == name)
                return d.command;
        return Command::none;
    }

    // Anything not in commands, Command::none above all, gets the program's own description, so
    // callers always have a valid reference.
    const CommandDescription& describe (Command which) const
    {
        for (const auto& d : commands)
            if (d.command == which)
                return d;
        return program;
    }

    // Compares with and without the leading dashes, because a CLI11 message may name an option
    // either way: "--json" and "json" both find the flag. The search covers one command's options,
    // or the program's for Command::none. Declared names must contain more than dashes, or substr
    // would throw.
    const OptionDescription* optionNamed (Command which, const std::string& name) const
    {
        for (const auto& o : describe (which).options)
            for (const auto& n : o.names)
                if (n == name || n.substr (n.find_first_not_of ('-')) == name)
                    return &o;
        return nullptr;
    }

    /** The reason of a usage error the parser found: an option's value it refused ("--wait takes
        a whole number of seconds"), else the parser's own words. */
    std::string reasonOf (const CLI::ParseError& error, Command which) const
    {
        // CLI11 puts the option's name first in such messages. From "--wait: invalid" the part
        // before the colon is "--wait", and the result is "--wait takes a whole number of
        // seconds". If the first word names no option of the command, the text is returned as it
        // is.
        const std::string text = error.what();
        const auto nameEnd = text.find_first_of (": ");
        const auto* option = nameEnd == std::string::npos ? nullptr : optionNamed (which, text.substr (0, nameEnd));
        if (option == nullptr)
            return text;
        // A flag declares no wants text, so it needs a sentence of its own.
        if (option->value.empty())
            return option->mainName() + " takes no value";
        return option->mainName() + " takes " + option->wants;
    }

    // Whatever was set before stays in the result: the command and json are usable beside the
    // reason, while option values may be filled only in part.
    CommandLine usageError (std::string reason)
    {
        values.outcome = CommandLine::Outcome::usageError;
        values.reason = std::move (reason);
        return values;
    }

    // Also works after CLI11 has thrown, since a subcommand is recorded before its own arguments
    // are read. That is how `flash --help` still knows its command.
    Command parsedCommand() const
    {
        const auto parsed = app.get_subcommands();
        return parsed.empty() ? Command::none : commandNamed (parsed.front()->get_name());
    }

    //==============================================================================
    CommandLine parse (const std::vector<std::string>& args)
    {
        // "--" ends the options: what follows are operands, whatever they look like.
        const auto end = std::find (args.begin(), args.end(), "--");
        // Skips the "--" itself; with none present the range is empty. From {"flash", "--",
        // "-x.upd"} the parser sees only "flash", and "-x.upd" is kept as an operand.
        std::vector<std::string> operandsAfterEnd (end == args.end() ? end : end + 1, args.end());
        std::vector<std::string> options (args.begin(), end);

        // With --json anywhere before the end of the options, even a usage error comes as JSON.
        values.json = std::find (options.begin(), options.end(), "--json") != options.end();

        // "--name=" gives an empty value, which no option takes (the parser would take the next
        // argument for it instead).
        for (const auto& arg : options)
            if (arg.size() > 3 && arg.rfind ("--", 0) == 0 && arg.back() == '=')
            {
                // The parser has not run yet, so the command is taken from the first word. If that
                // is no command's name, the program's own options are searched.
                values.command = options.empty() ? Command::none : commandNamed (options.front());
                // Drops the final "=": "--wait=" is looked up as "--wait" and refused with what
                // that option takes.
                const auto* option = optionNamed (values.command, arg.substr (0, arg.size() - 1));
                return usageError (option == nullptr       ? "unknown option " + arg.substr (0, arg.size() - 1)
                                   : option->value.empty() ? option->mainName() + " takes no value"
                                                           : option->mainName() + " takes " + option->wants);
            }

        // CLI11's vector overload consumes its arguments from the back, so `flash -y F` goes in as
        // F, -y, flash.
        std::vector<std::string> reversed (options.rbegin(), options.rend()); // as CLI11 takes them
        try
        {
            app.parse (reversed);
        }
        catch (const CLI::CallForHelp&)
        {
            // Help and version arrive as exceptions derived from ParseError, so their handlers
            // must stand before the general one. With no command parsed this is Command::none,
            // which stands for the program's help.
            values.command = parsedCommand();
            values.outcome = CommandLine::Outcome::help;
            return values;
        }
        catch (const CLI::CallForVersion&)
        {
            values.outcome = CommandLine::Outcome::version;
            return values;
        }
        catch (const CLI::ParseError& error)
        {
            values.command = parsedCommand();
            return usageError (reasonOf (error, values.command));
        }

        // The top level is examined first, so `zequpd foo` is reported as "unknown command foo"
        // and not as "no command". The words left over inside a command are handled further down.
        values.command = parsedCommand();
        if (! app.remaining().empty())
            return usageError (unknownArgument (app.remaining(), {}));
        // Reached with words after "--" as well: `zequpd -- foo` names foo as the unknown command.
        if (values.command == Command::none)
            return usageError (operandsAfterEnd.empty() ? "no command" : "unknown command " + operandsAfterEnd.front());

        auto& entry = declared[values.command];
        const auto& d = describe (values.command);
        auto remaining = entry.app->remaining();
        remaining.erase (std::remove (remaining.begin(), remaining.end(), "--"), remaining.end());
        // For a command with an operand, plain words have gone to operands, so what is left looks
        // like an option. For devices a plain word lands here too and gives "devices takes no
        // argument x".
        if (! remaining.empty())
            return usageError (unknownArgument (remaining, d.name));

        // Tested after the unknown options, so a mistyped name is reported before the option it
        // was meant to be. The lookup uses mainName(), the message the first name: "build needs -o
        // FILE".
        for (const auto& o : d.options)
            if (o.required && entry.app->get_option (o.mainName())->count() == 0)
                return usageError (d.name + " needs " + o.names.front() + " " + o.value);

        // A reference, so the words appended next are also seen by takeOperands.
        auto& operands = entry.operands;
        operands.insert (operands.end(), operandsAfterEnd.begin(), operandsAfterEnd.end());
        const int count = static_cast<int> (operands.size());
        // With one update file wanted, none gives "flash needs one update file" and two give
        // "flash takes one update file, not 2".
        if (count < d.operand.least || count > d.operand.most)
        {
            // Only words after "--" get this far for a command without operands, as in `devices --
            // x`. The count is above zero here, so front() is valid.
            if (d.operand.most == 0)
                return usageError (d.name + " takes no argument " + operands.front());
            return usageError (count == 0 ? d.name + " needs " + d.operand.wants
                                          : d.name + " takes " + d.operand.wants + ", not " + std::to_string (count));
        }

        // Remembered because the help command's takeOperands overwrites values.command.
        const auto asked = values.command;
        // Empty for a command that declares no operand, and calling an empty std::function would
        // throw.
        if (entry.takeOperands)
            entry.takeOperands (operands);
        if (asked == Command::help)
        {
            // `help COMMAND` shows that command's help, as `COMMAND --help` does.
            if (! operands.empty() && values.command == Command::none)
            {
                // `help foo` ends here. Plain `help` has no operands and goes on with
                // Command::none, the program's help.
                return usageError ("unknown command " + operands.front());
            }
            values.outcome = CommandLine::Outcome::help;
            return values;
        }
        // Reached with a real command other than help, its required options present and its
        // operands in place.
        values.outcome = CommandLine::Outcome::run;
        return values;
    }
};

//==============================================================================
CommandTable::CommandTable()
    : parser (new Parser)
{
}

// Defined here because Parser is complete only in this file; delete needs the full type to run its
// destructor. The table is the sole owner, as copying is disabled.
CommandTable::~CommandTable()
{
    delete parser;
}

CommandLine CommandTable::parse (const std::vector<std::string>& args)
{
    return parser->parse (args);
}

// The reference points into the parser and ends with the table.
const std::vector<CommandDescription>& CommandTable::commands() const
{
    return parser->commands;
}

// Falls back to the program's description for a command that is not declared, as describe() does.
const CommandDescription& CommandTable::command (Command command) const
{
    return parser->describe (command);
}

// A fresh table per call keeps option values and operands of one command line from showing up in
// the next. The result is returned by value before the table goes.
CommandLine parseCommandLine (const std::vector<std::string>& args)
{
    CommandTable table;
    return table.parse (args);
}

} // namespace zeq::tool
