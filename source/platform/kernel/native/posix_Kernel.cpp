// Proc and Lock over POSIX threads (Linux; Windows through winpthreads). Signal's timed wait
// differs per platform and has a file of its own.
#include "kernel/Kernel.h"

#include <atomic>
#include <ctime>
#include <pthread.h>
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
bool pollWhileRunning (bool (*running) (const void*), const void* context, int timeout, void (*sleeper) (int ms))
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
struct Proc::Pimpl
{
    /** The running thread, or a zero handle while none runs. Set by startProc, cleared by the
        thread when proc() has returned; read by stopProc without a lock. */
    std::atomic<pthread_t> thread { pthread_t {} };

    /** The thread's start routine: runs proc() of the Proc given as arg, then clears the handle. */
    static void* run (void* arg);
};

Proc::Proc()
    : pimpl (std::make_unique<Pimpl>())
{
}

Proc::~Proc()
{
    stopProc (-1);
}

void Proc::startProc()
{
    pthread_t created {};
    if (pthread_create (&created, nullptr, &Pimpl::run, this) != 0)
        return;

    // Publish the handle; the thread waits for it before clearing the field at its end, so a body
    // that returns at once cannot leave a stale handle behind.
    pimpl->thread.store (created);

    // Ask for the priority before detaching: a detached thread may already have ended and its
    // handle must then not be used. The policy is kept; a refusal is ignored.
    int policy = 0;
    sched_param param {};
    pthread_getschedparam (created, &policy, &param);
    param.sched_priority = requestedPriority;
    pthread_setschedparam (created, policy, &param);

    pthread_detach (created);
}

void* Proc::Pimpl::run (void* arg)
{
    auto* self = static_cast<Proc*> (arg);
    self->proc();

    // Clear the handle only once startProc has stored it (it does so right after creation).
    const pthread_t me = pthread_self();
    for (;;)
    {
        pthread_t expected = me;
        if (self->pimpl->thread.compare_exchange_strong (expected, pthread_t {}))
            break;
        sched_yield();
    }
    // From here on the object may already be gone: touch nothing of it.
    return nullptr;
}

bool Proc::stopProc (int timeout)
{
    return zeq::kernel::pollWhileRunning (&threadRunning, &pimpl->thread, timeout, &Proc::sleep);
}

void Proc::sleep (int ms)
{
    timespec duration {};
    duration.tv_sec = ms / 1000;
    duration.tv_nsec = static_cast<long> (ms % 1000) * 1000000L;
    nanosleep (&duration, nullptr);
}

//==============================================================================
struct Lock::Pimpl
{
    Pimpl()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init (&attributes);
        pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init (&mutex, &attributes);
        pthread_mutexattr_destroy (&attributes);
    }

    ~Pimpl() { pthread_mutex_destroy (&mutex); }

    pthread_mutex_t mutex;
};

Lock::Lock()
    : pimpl (std::make_unique<Pimpl>())
{
}

Lock::~Lock() = default;

void Lock::enter() const
{
    pthread_mutex_lock (&pimpl->mutex);
}

void Lock::exit() const
{
    pthread_mutex_unlock (&pimpl->mutex);
}
