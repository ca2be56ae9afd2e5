// Windows: what the console control handler (windows_Program.cpp) and the standard streams
// (windows_StandardStreams.cpp) share.
#pragma once

#include <functional>

namespace zeq::tool::windows
{

/** Sets what a write to standard output or error does when it finds the pipe's reader gone, as
    SIGPIPE does on POSIX systems: the program's stop (nothing when empty, the default). Called
    on the thread that wrote, after the write failed; the action must not write to the streams.
    Any thread. */
void onBrokenPipe (std::function<void()> action);

} // namespace zeq::tool::windows
