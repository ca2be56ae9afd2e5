// zequpd's device commands: `devices` lists the attached ZEQ-470s, `flash` updates one. They run
// on the updater's own code: the update file's validation, the device controller and watcher over
// the process-wide HID host, and the firmware transfer with the window's reply channel.
#pragma once

#include "CommandLine.h"
#include "DeviceRunner.h"
#include "ExitStatus.h"
#include "StopRequest.h"
#include "hid/HidHost.h"
#include "signature/TrustedKeys.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeq::tool
{

/** What a device command works with. The references must outlive the command. */
struct Environment
{
    std::ostream& out; ///< results: the listing, the events, the progress
    std::ostream& err; ///< problems, one line each (with the fix when there is one)

    /** The HID host the device layer uses; the command installs its own view of it as the
        process-wide host while it runs and installs this host again before it returns. */
    std::shared_ptr<zeq::platform::HidHost> host;

    StopRequest& stop; ///< asked to stop from outside (a signal)

    bool outIsTerminal = false; ///< out is a terminal: progress as one line redrawn in place
    /** TERM is "dumb" (as a screen reader's terminal sets it): flash's plain mode, as --plain. */
    bool dumbTerminal = false;
    bool inIsTerminal = false; ///< a user at a terminal can confirm the update

    /** Drops whatever the user typed and was not yet read, so that only an answer typed once the
        question shows counts (not a "y" typed while the command waited for the device). Called on
        the command's thread just before the question is shown, only when inIsTerminal; may be
        empty (nothing to drop). */
    std::function<void()> discardTypedAhead;

    /** Reads the line the user answers to the confirmation; nullopt at the end of the input or
        when stopped. Called on the command's thread, only when inIsTerminal. */
    std::function<std::optional<std::string>()> readAnswer;

    /** The keys whose signature flash asks for on the update file: the build's unless a test
        gives its own (an empty list asks for none). */
    std::vector<zeq::signature::PublicKey> trustedKeys = zeq::signature::trustedKeys();

    /** Starts the children of a flash of several devices (DeviceRunner.h): the program's own
        processes, or a test's stand-in. Null: flash refuses several devices. */
    std::shared_ptr<DeviceRunner> runner;
};

/** Carries out a device command's line (line.command devices or flash): runs it, or shows its
    help or usage error (Usage.h; flash's with --json as its result event). Call it on a thread
    other than the toolkit's message thread, while the message thread runs its loop: input
    reports arrive there. Returns the exit status (ExitStatus.h). */
int runDeviceCommand (const CommandLine& line, Environment& env);

/** As above with the command line args (without the program name, args[0] "devices" or
    "flash"), read by the command table (CommandTable.h). */
int runDeviceCommand (const std::vector<std::string>& args, Environment& env);

} // namespace zeq::tool
