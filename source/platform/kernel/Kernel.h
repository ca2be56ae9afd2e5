// Thread and event primitives: Proc (a thread object whose subclass supplies the body), Lock (a
// recursive mutex) and Signal (an auto-reset event). Each keeps its system objects in a private
// implementation (native/): POSIX threads for Proc and Lock, the platform's own timed wait for
// Signal.
#pragma once

#include <memory>

/** A thread object: the subclass supplies the body in proc().

    Calling order: construct, startProc once, and before destruction make the body return (the
    subclass owns the means, e.g. a running flag it clears) and call stopProc. stopProc never asks
    the thread to end by itself. The destructor is not virtual: a subclass deleted through a pointer
    to itself declares its own virtual destructor. */
class Proc
{
public:
    /** No thread yet. Any thread. */
    Proc();

    /** Waits without limit for the body to end (stopProc(-1)); returns at once when no thread was
        started or it has ended. The body must have been made to return, or this blocks for ever. */
    ~Proc();

    /** Starts a detached thread that runs proc(). If the thread cannot be created nothing is
        reported and the object counts as not running. The thread asks for priority 58 within its
        scheduling policy; where the policy does not allow it (the default Linux policy has a single
        priority) the refusal is ignored and the thread keeps its priority. Call once, from the
        controlling thread. */
    void startProc();

    /** Waits for the body to end by polling every 5 ms. timeout <= 0 waits without limit; a
        positive timeout allows at most timeout / 5 polls (so 1 to 4 ms do not wait at all).
        Returns true when the thread still runs, false once it has ended (or never started).
        Controlling thread; the thread itself must not call it. */
    bool stopProc (int timeout);

    /** Suspends the calling thread for ms milliseconds with one nanosleep; a signal delivered to
        the thread ends the sleep early. */
    static void sleep (int ms);

protected:
    /** The thread body, run once on the new thread. */
    virtual void proc() = 0;

private:
    /** The running thread's handle and its start routine, which runs proc() and then clears the
        handle (after which the thread no longer touches the object). */
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    Proc (const Proc&) = delete;
    Proc& operator= (const Proc&) = delete;
};

/** A recursive mutex: the holder may enter again and must exit as often as it entered. */
class Lock
{
public:
    /** Free. Any thread. */
    Lock();

    /** No thread may hold the mutex or wait for it any more. */
    ~Lock();

    /** Blocks until the calling thread holds the mutex (at once when it already holds it). */
    void enter() const;

    /** Leaves one level of holding. Only the holder may call it. */
    void exit() const;

private:
    /** The system's mutex. */
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    Lock (const Lock&) = delete;
    Lock& operator= (const Lock&) = delete;
};

/** An auto-reset event. signal() sets it and wakes every waiter; the first waiter to see it set
    clears it, so one signal lets exactly one wait return true. All members are thread-safe. */
class Signal
{
public:
    /** The event starts clear. Any thread. */
    Signal();

    /** No thread may be waiting on the event any more. */
    ~Signal();

    /** Sets the event and wakes all waiters. */
    void signal();

    /** Clears the event. */
    void reset();

    /** Waits until the event is set, then clears it and returns true. ms < 0 waits without limit;
        otherwise waits until a deadline ms from now on a monotonic clock (setting the system's
        clock neither stretches nor shortens the wait) and returns false, leaving the event as it
        is, when the deadline passes first (wait(0) only tests and consumes). */
    bool wait (int ms);

private:
    /** The event's flag and what the platform waits on. */
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    Signal (const Signal&) = delete;
    Signal& operator= (const Signal&) = delete;
};

namespace zeq::kernel
{
/** The polling of Proc::stopProc: while running() is true, sleeps 5 ms through sleeper, at most
    timeout / 5 times when timeout > 0 and without limit otherwise. Returns running() at the end. */
bool pollWhileRunning (bool (*running) (const void*), const void* context, int timeout, void (*sleeper) (int ms));
} // namespace zeq::kernel
