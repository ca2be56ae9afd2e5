// Proc, Lock and Signal over POSIX threads (Linux and macOS).
#include "kernel/Kernel.h"

#include <cerrno>
#include <sched.h>

namespace
{
constexpr int stopPollMs = 5;
constexpr int requestedPriority = 58;

bool threadRunning (const void* context)
{
    return static_cast<const std::atomic<pthread_t>*> (context)->load() != pthread_t {};
}
} // namespace

namespace zeq::kernel
{
timespec deadlineAfter (const timeval& now, int ms)
{
    timespec deadline {};
    deadline.tv_sec = now.tv_sec + ms / 1000;
    deadline.tv_nsec = (static_cast<long> (now.tv_usec) + static_cast<long> (ms % 1000) * 1000L) * 1000L;
    if (deadline.tv_nsec > 999999999L)
    {
        deadline.tv_nsec -= 1000000000L;
        deadline.tv_sec += 1;
    }
    return deadline;
}

bool pollWhileRunning (bool (*running) (const void*), const void* context, int timeout,
                       void (*sleeper) (int ms))
{
    int budget = timeout / stopPollMs;
    while (running (context))
    {
        if (timeout > 0 && --budget < 0)
            break;
        sleeper (stopPollMs);
    }
    return running (context);
}
} // namespace zeq::kernel

//==============================================================================
Proc::Proc() : thread (pthread_t {}) {}

Proc::~Proc()
{
    stopProc (-1);
}

void Proc::startProc()
{
    pthread_t created {};
    if (pthread_create (&created, nullptr, &Proc::entryProc, this) != 0)
        return;

    // Publish the handle; the thread waits for it before clearing the field at its end, so a body
    // that returns at once cannot leave a stale handle behind.
    thread.store (created);

    // Ask for the priority before detaching: a detached thread may already have ended and its
    // handle must then not be used. The policy is kept; a refusal is ignored.
    int policy = 0;
    sched_param param {};
    pthread_getschedparam (created, &policy, &param);
    param.sched_priority = requestedPriority;
    pthread_setschedparam (created, policy, &param);

    pthread_detach (created);
}

void* Proc::entryProc (void* arg)
{
    auto* self = static_cast<Proc*> (arg);
    self->proc();

    // Clear the handle only once startProc has stored it (it does so right after creation).
    const pthread_t me = pthread_self();
    for (;;)
    {
        pthread_t expected = me;
        if (self->thread.compare_exchange_strong (expected, pthread_t {}))
            break;
        sched_yield();
    }
    // From here on the object may already be gone: touch nothing of it.
    return nullptr;
}

bool Proc::stopProc (int timeout)
{
    return zeq::kernel::pollWhileRunning (&threadRunning, &thread, timeout, &Proc::sleep);
}

void Proc::sleep (int ms)
{
    timespec duration {};
    duration.tv_sec = ms / 1000;
    duration.tv_nsec = static_cast<long> (ms % 1000) * 1000000L;
    nanosleep (&duration, nullptr);
}

//==============================================================================
Lock::Lock()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init (&mutex, &attributes);
    pthread_mutexattr_destroy (&attributes);
}

Lock::~Lock()
{
    pthread_mutex_destroy (&mutex);
}

void Lock::enter() const
{
    pthread_mutex_lock (&mutex);
}

void Lock::exit() const
{
    pthread_mutex_unlock (&mutex);
}

//==============================================================================
Signal::Signal()
{
    pthread_cond_init (&condition, nullptr);
    pthread_mutex_init (&mutex, nullptr);
}

Signal::~Signal()
{
    pthread_cond_destroy (&condition);
    pthread_mutex_destroy (&mutex);
}

void Signal::signal()
{
    pthread_mutex_lock (&mutex);
    flag = true;
    pthread_cond_broadcast (&condition);
    pthread_mutex_unlock (&mutex);
}

void Signal::reset()
{
    pthread_mutex_lock (&mutex);
    flag = false;
    pthread_mutex_unlock (&mutex);
}

bool Signal::wait (int ms)
{
    pthread_mutex_lock (&mutex);

    if (ms < 0)
    {
        while (! flag)
            pthread_cond_wait (&condition, &mutex);
    }
    else if (! flag)
    {
        timeval now {};
        gettimeofday (&now, nullptr);
        const timespec deadline = zeq::kernel::deadlineAfter (now, ms);

        while (! flag)
        {
            if (pthread_cond_timedwait (&condition, &mutex, &deadline) == ETIMEDOUT)
            {
                pthread_mutex_unlock (&mutex);
                return false;
            }
        }
    }

    flag = false;
    pthread_mutex_unlock (&mutex);
    return true;
}
