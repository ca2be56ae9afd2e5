// zequpd's device commands as a program: the process's terminal, signals and message loop.
#pragma once

#include "CommandLine.h"

namespace zeq::tool
{

/** Runs a device command line (runDeviceCommand) for the zequpd program: on the native HID host, with
    the process's standard streams and terminal, SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE as
    the stop request, and the toolkit's message loop on the calling (main) thread while the command
    runs on a thread of its own. Call it from main before any other thread has started. Returns the exit status. */
int runDeviceCommandAsProgram (const CommandLine& line);

} // namespace zeq::tool
