#include "Program.h"

#include "DeviceCommands.h"
#include "TerminalAnswer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace zeq::tool
{

namespace
{
/** TERM says "dumb": a terminal that takes no control sequences, as screen readers' are. */
bool isDumbTerminal()
{
    const char* term = std::getenv ("TERM");
    return term != nullptr && std::strcmp (term, "dumb") == 0;
}

/** A terminal that understands the progress line's escape sequences. */
bool isCapableTerminal (int fd)
{
    return ::isatty (fd) == 1 && std::getenv ("TERM") != nullptr && ! isDumbTerminal();
}

/** A write to a pipe whose reader has gone raises SIGPIPE in the writing thread, where the waiting
    thread below cannot take it: it becomes a SIGTERM to the process. (kill is async-signal-safe.) */
void onBrokenPipe (int)
{
    ::kill (::getpid(), SIGTERM);
}

/** Turns SIGINT, SIGTERM, SIGHUP (the terminal closed), SIGQUIT and SIGPIPE into the stop request,
    so that each ends a transfer as the window's quit does and the terminal is restored: blocked in
    every thread, they are taken by one thread that waits for them (so nothing runs in a signal
    handler but the pipe's, which only passes SIGPIPE on as SIGTERM). */
class StopSignals
{
public:
    explicit StopSignals (StopRequest& stop)
    {
        sigemptyset (&signals);
        for (const int s : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
            sigaddset (&signals, s);
        pthread_sigmask (SIG_BLOCK, &signals, nullptr); // threads started from now on inherit it

        struct sigaction brokenPipe {};
        brokenPipe.sa_handler = &onBrokenPipe;
        sigemptyset (&brokenPipe.sa_mask);
        sigaction (SIGPIPE, &brokenPipe, nullptr);

        waiter = std::thread ([this, &stop] {
            for (;;)
            {
                int signal = 0;
                if (sigwait (&signals, &signal) != 0)
                    continue;
                if (ended)
                    return;
                stop.request();
            }
        });
    }

    ~StopSignals()
    {
        ended = true;
        pthread_kill (waiter.native_handle(), SIGTERM);
        waiter.join();
    }

private:
    sigset_t signals {};
    std::atomic<bool> ended { false };
    std::thread waiter;
};
} // namespace

int runDeviceCommandAsProgram (const CommandLine& line)
{
    StopRequest stop;
    StopSignals signals (stop);

    auto* messages = juce::MessageManager::getInstance(); // this thread is the message thread
    Environment env { std::cout, std::cerr, zeq::platform::hidHost(), stop };
    env.outIsTerminal = isCapableTerminal (STDOUT_FILENO);
    env.dumbTerminal = isDumbTerminal();
    answerOnTerminal (env, STDIN_FILENO);
    env.runner = makeProgramRunner();

    int status = exitFailed;
    std::thread command ([&] {
        status = runDeviceCommand (line, env);
        std::cout.flush();
        messages->stopDispatchLoop();
    });
    messages->runDispatchLoop();
    command.join();
    return status;
}

} // namespace zeq::tool
