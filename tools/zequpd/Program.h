// zequpd's device commands as a program: the process's stop events, its terminal, its arguments
// and the message loop. runDeviceCommandAsProgram is written once (Program.cpp) over the per-system
// parts declared below, one implementation per system (native/posix_Program.cpp,
// native/windows_Program.cpp).
#pragma once

#include "CommandLine.h"
#include "StopRequest.h"

#include <memory>
#include <string>
#include <vector>

namespace zeq::tool
{

/** Runs a device command line (runDeviceCommand) for the zequpd program: on the native HID host, with
    the process's standard streams and terminal, the system's stop events (StopEvents) as the stop
    request, and the toolkit's message loop on the calling (main) thread while the command runs on
    a thread of its own. Call it from main before any other thread has started. Returns the exit status. */
int runDeviceCommandAsProgram (const CommandLine& line);

/** Whether TERM says "dumb": a terminal that takes no control sequences, as screen readers' are
    (flash's plain mode). Any system. */
bool terminalIsDumb();

//==============================================================================
// Per system.

/** The command line's arguments after the program's name, in UTF-8. POSIX systems: argv as it is
    (the bytes the caller gave). Windows: the command line as the system keeps it
    (GetCommandLineW, split by CommandLineToArgvW's rules) turned into UTF-8, since argv is in the
    ANSI code page, which cannot spell every file name. */
std::vector<std::string> programArguments (int argc, char* argv[]);

/** While it lives, the system's requests to stop the program are the stop request, so that each
    ends a transfer as the window's quit does (nothing is sent after it) and the terminal is
    restored. POSIX systems: SIGINT, SIGTERM, SIGHUP (the terminal closed), SIGQUIT and SIGPIPE
    (a write to a reader that has gone). Windows: Ctrl+C, Ctrl+Break, the console window closing
    (and the user logging off, the system shutting down), and a write to a pipe whose reader has
    gone. The names are stopEventNames()'s (SystemWording.h). */
class StopEvents
{
public:
    /** Gives the events back to the system's default handling. */
    virtual ~StopEvents() = default;
};

/** Starts taking the stop events for stop, which must outlive the object. Call on the main thread
    before any other thread has started (POSIX: the signals are blocked in the threads started
    after it). */
std::unique_ptr<StopEvents> watchStopEvents (StopRequest& stop);

/** Whether standard output shows the progress line's control sequences (carriage return, the
    cursor hidden and shown, the line erased to its end), never when TERM is dumb. POSIX systems:
    a terminal with TERM set. Windows: a console with virtual-terminal processing, which this object
    switches on for its lifetime where the console has it (and gives the console its own mode again
    after); a console without it gets plain lines. */
class ControlSequenceOutput
{
public:
    /** Restores the console's own mode where it was changed. */
    virtual ~ControlSequenceOutput() = default;

    /** The progress line may be drawn in place. */
    virtual bool available() const = 0;
};

/** Looks at standard output (and sets its console up) for the progress line. Main thread. */
std::unique_ptr<ControlSequenceOutput> openControlSequenceOutput();

} // namespace zeq::tool
