// A request from outside to stop a running device command: SIGINT, SIGTERM, SIGHUP, SIGQUIT or
// SIGPIPE in the program, a call in tests.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace zeq::tool
{

/** Set once by request(); the command looks at it while it waits, and the transfer is stopped
    through the action installed for its duration.

    Thread-safe. request() is not async-signal-safe: the program calls it from a thread that
    waits for signals, never from a signal handler. */
class StopRequest
{
public:
    StopRequest() = default;

    /** Marks the request and runs the installed action, if any (once; later calls do nothing). */
    void request();

    /** Whether request() has been called. */
    bool requested() const;

    /** Waits at most ms milliseconds for a request; true when there is one. */
    bool waitFor (int ms) const;

    /** Keeps an action installed while it lives: request() runs it (at once, when the request
        came before). The action runs under this object's lock, so it must not call back into it;
        the scope's end waits for an action that is running. */
    class Scope
    {
    public:
        Scope (StopRequest& owner, std::function<void()> action);
        ~Scope();

    private:
        StopRequest& owner;

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;
    };

private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    bool flag = false;
    std::function<void()> action;

    StopRequest (const StopRequest&) = delete;
    StopRequest& operator= (const StopRequest&) = delete;
};

} // namespace zeq::tool
