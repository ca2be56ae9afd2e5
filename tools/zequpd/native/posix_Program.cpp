// POSIX systems: zequpd's arguments as they come, the signals as its stop events, and a terminal
// for the progress line.
#include "Program.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace zeq::tool
{

namespace
{
/** A write to a pipe whose reader has gone raises SIGPIPE in the writing thread, where the waiting
    thread below cannot take it: it becomes a SIGTERM to the process. (kill is async-signal-safe.) */
void onBrokenPipe (int)
{
    ::kill (::getpid(), SIGTERM);
}

/** SIGINT, SIGTERM, SIGHUP and SIGQUIT blocked in every thread and taken by one thread that waits
    for them, so nothing runs in a signal handler but the pipe's, which only passes SIGPIPE on as
    SIGTERM. */
class StopSignals final : public StopEvents
{
public:
    explicit StopSignals (StopRequest& stop)
    {
        sigemptyset (&signals);
        for (const int s : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
            sigaddset (&signals, s);
        pthread_sigmask (SIG_BLOCK, &signals, nullptr); // threads started from now on inherit it

        struct sigaction brokenPipe
        {
        };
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

    ~StopSignals() override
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

/** A terminal that understands the progress line's escape sequences. */
class TerminalOutput final : public ControlSequenceOutput
{
public:
    bool available() const override
    {
        return ::isatty (STDOUT_FILENO) == 1 && std::getenv ("TERM") != nullptr && ! terminalIsDumb();
    }
};
} // namespace

std::vector<std::string> programArguments (int argc, char* argv[])
{
    return std::vector<std::string> (argv + 1, argv + argc);
}

std::unique_ptr<StopEvents> watchStopEvents (StopRequest& stop)
{
    return std::make_unique<StopSignals> (stop);
}

std::unique_ptr<ControlSequenceOutput> openControlSequenceOutput()
{
    return std::make_unique<TerminalOutput>();
}

} // namespace zeq::tool
