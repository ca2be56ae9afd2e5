// Linux: Signal over a POSIX condition variable that times its waits on CLOCK_MONOTONIC, so a
// wall clock set back or forward (by hand, or by NTP stepping it) changes no wait's length.
#include "kernel/Kernel.h"
#include "kernel/native/linux_Signal.h"

#include <cerrno>
#include <pthread.h>

namespace zeq::kernel
{
timespec deadlineAfter (const timespec& now, int ms)
{
    constexpr long nanosecondsPerSecond = 1000000000L;
    timespec deadline {};
    deadline.tv_sec = now.tv_sec + ms / 1000;
    deadline.tv_nsec = now.tv_nsec + static_cast<long> (ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= nanosecondsPerSecond)
    {
        deadline.tv_nsec -= nanosecondsPerSecond;
        deadline.tv_sec += 1;
    }
    return deadline;
}
} // namespace zeq::kernel

struct Signal::Pimpl
{
    Pimpl()
    {
        pthread_condattr_t attributes;
        pthread_condattr_init (&attributes);
        pthread_condattr_setclock (&attributes, CLOCK_MONOTONIC);
        pthread_cond_init (&condition, &attributes);
        pthread_condattr_destroy (&attributes);
        pthread_mutex_init (&mutex, nullptr);
    }

    ~Pimpl()
    {
        pthread_cond_destroy (&condition);
        pthread_mutex_destroy (&mutex);
    }

    pthread_cond_t condition;
    pthread_mutex_t mutex;
    bool flag = false; // guarded by mutex
};

Signal::Signal() : pimpl (std::make_unique<Pimpl>()) {}

Signal::~Signal() = default;

void Signal::signal()
{
    pthread_mutex_lock (&pimpl->mutex);
    pimpl->flag = true;
    pthread_cond_broadcast (&pimpl->condition);
    pthread_mutex_unlock (&pimpl->mutex);
}

void Signal::reset()
{
    pthread_mutex_lock (&pimpl->mutex);
    pimpl->flag = false;
    pthread_mutex_unlock (&pimpl->mutex);
}

bool Signal::wait (int ms)
{
    auto& p = *pimpl;
    pthread_mutex_lock (&p.mutex);

    if (ms < 0)
    {
        while (! p.flag)
            pthread_cond_wait (&p.condition, &p.mutex);
    }
    else if (! p.flag)
    {
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        const timespec deadline = zeq::kernel::deadlineAfter (now, ms);

        while (! p.flag)
        {
            if (pthread_cond_timedwait (&p.condition, &p.mutex, &deadline) == ETIMEDOUT)
            {
                pthread_mutex_unlock (&p.mutex);
                return false;
            }
        }
    }

    p.flag = false;
    pthread_mutex_unlock (&p.mutex);
    return true;
}
