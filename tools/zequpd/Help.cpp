#include "Help.h"

namespace zeq::tool
{

// help2man reads these texts: "Usage:" with "or:" lines makes the manual's synopsis, a paragraph
// whose first line ends with ':' a subsection, and "  -x, --long  text" lines its option lists.
const char* const usageText =
    "Usage: zequpd inspect [--json] FILE\n"
    "  or:  zequpd verify [--key PUBLIC_KEY_FILE]... FILE\n"
    "  or:  zequpd build --version NNN -o FILE [--section-version K=HHHH]... [--flag K]... S1 S2 S3 S4 S5 S6 S7\n"
    "  or:  zequpd devices [--json]\n"
    "  or:  zequpd flash [--yes] [--wait SECONDS] [--json] [--plain] [--device PATH] FILE\n"
    "  or:  zequpd COMMAND --help\n"
    "  or:  zequpd --help | --version\n";

const char* const inspectHelp =
    "usage: zequpd inspect [--json] FILE\n"
    "\n"
    "Checks the update file FILE as the updater does and prints whether it is valid, its version,\n"
    "the result the updater computes and, for a valid file, the version, length, CRC and flag of\n"
    "each of its seven sections; for an invalid one the reason (\"problem: ...\"). In a build\n"
    "that trusts signing keys, FILE.minisig must be a good signature of FILE by one of them: the\n"
    "signature's state, key id and trusted comment are shown (\"signature: ...\"); a build\n"
    "without keys says \"signature: not checked, this build trusts no key\".\n"
    "\n"
    "  --json   print the same as one JSON object\n"
    "\n"
    "Exit status:\n"
    "  0    FILE is a valid update file\n"
    "  1    FILE was read and is not a valid update file (or has no good signature from a\n"
    "       trusted key)\n"
    "  2    FILE cannot be read, or bad usage\n"
    "  7    FILE is valid, but standard output could not be written\n";

const char* const verifyHelp =
    "usage: zequpd verify [--key PUBLIC_KEY_FILE]... FILE\n"
    "\n"
    "Checks that FILE is a valid update file and that FILE.minisig, beside it, is a minisign\n"
    "signature of it by a trusted key: the keys this zequpd was built with, or those named with\n"
    "--key. For release scripts; vendors sign with minisign -S.\n"
    "\n"
    "  --key PUBLIC_KEY_FILE   trust this minisign public key file instead of the built-in keys\n"
    "                          (may be given several times)\n"
    "\n"
    "Exit status:\n"
    "  0    verified (the key id and the trusted comment are printed)\n"
    "  1    not verified: an invalid file, no or a bad signature, another key, or no key to trust\n"
    "  2    bad usage, or FILE or a key file cannot be read\n"
    "  7    verified, but standard output could not be written\n";

const char* const buildHelp =
    "usage: zequpd build --version NNN -o FILE [--section-version K=HHHH]... [--flag K]... S1 S2 S3 S4 S5 S6 S7\n"
    "\n"
    "Writes the update file FILE from the firmware of the seven sections, read from the files S1 to\n"
    "S7 (an empty file makes an empty section; at least one must hold data). FILE is written beside\n"
    "itself under a temporary name and renamed, so a failure never leaves a partial file.\n"
    "\n"
    "  --version NNN             the update's version as three decimal digits, 123 for 1.23\n"
    "                            (not 000)\n"
    "  -o, --output FILE         the update file to write\n"
    "  --section-version K=HHHH  section K's version (K from 1 to 7) as four hexadecimal\n"
    "                            digits; 0000 when not given\n"
    "  --flag K                  set section K's flag (\"Y\"), which the device alone interprets\n"
    "\n"
    "Exit status:\n"
    "  0    FILE was written\n"
    "  2    bad usage, a section file that cannot be read, or FILE cannot be written\n"
    "  7    FILE was written, but standard output could not be written\n";

const char* const devicesHelp =
    "usage: zequpd devices [--json]\n"
    "\n"
    "Lists every attached ZEQ-470: its path (give it to `zequpd flash --device`), its firmware\n"
    "version as the updater shows it, and whether this user may open it for reading and writing\n"
    "(and when not, how to fix that).\n"
    "\n"
    "  --json   print one JSON object\n"
    "\n"
    "Exit status:\n"
    "  0    at least one ZEQ-470 is attached\n"
    "  1    no ZEQ-470 is attached\n"
    "  2    bad usage\n"
    "  7    a ZEQ-470 is attached, but the list could not be written to standard output\n"
    "  130  interrupted by SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE\n";

const char* const flashHelp =
    "usage: zequpd flash [--yes] [--wait SECONDS] [--json] [--plain] [--device PATH] FILE\n"
    "\n"
    "Updates the firmware of the attached ZEQ-470 from the update file FILE, as the updater's window\n"
    "does: the same validation of the file, the same device layer and the same transfer.\n"
    "\n"
    "  --yes            update without asking (required when standard input is not a terminal)\n"
    "  --wait SECONDS   wait up to SECONDS for the device to be plugged in (default: no wait)\n"
    "  --device PATH    the device to update, by its path as `zequpd devices` lists it; needed\n"
    "                   when several ZEQ-470s are attached\n"
    "  --json           one JSON object per line on standard output for each event: found, start,\n"
    "                   section (accepted or declined), progress, finish, result\n"
    "  --plain          for screen readers: plain lines only, the progress at every 10 %; also\n"
    "                   when TERM is dumb\n"
    "\n"
    "SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE during the transfer stops it as the window's quit\n"
    "does: no packet is sent after the stop, and the device can be updated again.\n"
    "\n"
    "Exit status:\n"
    "  0    the update completed\n"
    "  1    the transfer failed (the message names the step and the reply or time-out), or the\n"
    "       update was not confirmed\n"
    "  2    bad usage, an unreadable FILE, or several ZEQ-470s attached and none named by --device\n"
    "  3    FILE is not a valid update file, or (in a build that trusts signing keys) FILE.minisig\n"
    "       is missing or not a good signature from a trusted key; nothing was sent\n"
    "  4    no ZEQ-470 attached (within --wait)\n"
    "  5    this user may not open the ZEQ-470 for reading and writing (the message says how to\n"
    "       fix it)\n"
    "  6    another program is using the ZEQ-470 (the updater's window or another zequpd); nothing\n"
    "       was sent\n"
    "  7    the update completed, but its report could not be written to standard output\n"
    "  130  interrupted by SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE\n";

namespace
{
const std::string usagePrefix = "usage: ";
}

std::string programHelp()
{
    std::string help = usageText;
    help += "\n"
            "zequpd inspects and builds update files for the ZEQ-470 (ZEQ470UP.upd), lists the\n"
            "attached ZEQ-470s and updates one from a terminal, on the updater's own code: the same\n"
            "validation of the update file, the same device layer and the same transfer as the\n"
            "updater's window (zeq-updater).\n"
            "\n"
            "  -h, --help      show this help and exit (COMMAND --help: one command's help)\n"
            "  -V, --version   show the version and exit\n"
            "\n"
            "Whatever succeeds (exit status 0) but cannot write its standard output, the help and\n"
            "the version included, exits with 7 instead and says why on standard error, e.g.\n"
            "\"zequpd: cannot write standard output: No space left on device\". A command that\n"
            "fails keeps its own exit status.\n";

    // Each command's help follows, its usage line as the heading of its part and the paragraph
    // under it indented (which makes the heading a subsection of the manual).
    for (const char* command : { inspectHelp, verifyHelp, buildHelp, devicesHelp, flashHelp })
    {
        const std::string text = command;
        const auto headingEnd = text.find ('\n');
        const auto paragraphEnd = text.find ("\n\n", headingEnd + 2);
        help += "\n" + text.substr (usagePrefix.size(), headingEnd - usagePrefix.size()) + ":\n";
        for (auto line = headingEnd + 2; line < paragraphEnd;)
        {
            const auto lineEnd = text.find ('\n', line);
            help += "  " + text.substr (line, lineEnd + 1 - line);
            line = lineEnd + 1;
        }
        help += text.substr (paragraphEnd + 1);
    }

    help += "\n"
            "A device this user may not open needs the udev rule 70-zeq470.rules, which the\n"
            "updater's packages install.\n";
    return help;
}

} // namespace zeq::tool
