// Windows: Signal over a slim reader/writer lock and a condition variable of the system. Its timed
// waits take a relative time-out; the time left is measured on the steady clock (CLOCK_MONOTONIC),
// so setting the system's clock changes no wait's length. (winpthreads cannot time a condition
// variable on a monotonic clock: its pthread_condattr_setclock refuses CLOCK_MONOTONIC.)
#include "kernel/Kernel.h"

#include <windows.h>

#include <chrono>

struct Signal::Pimpl
{
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE condition = CONDITION_VARIABLE_INIT;
    bool flag = false; // guarded by lock
};

Signal::Signal()
    : pimpl (std::make_unique<Pimpl>())
{
}

Signal::~Signal() = default;

void Signal::signal()
{
    AcquireSRWLockExclusive (&pimpl->lock);
    pimpl->flag = true;
    WakeAllConditionVariable (&pimpl->condition);
    ReleaseSRWLockExclusive (&pimpl->lock);
}

void Signal::reset()
{
    AcquireSRWLockExclusive (&pimpl->lock);
    pimpl->flag = false;
    ReleaseSRWLockExclusive (&pimpl->lock);
}

bool Signal::wait (int ms)
{
    using Clock = std::chrono::steady_clock;
    auto& p = *pimpl;
    AcquireSRWLockExclusive (&p.lock);

    if (ms < 0)
    {
        while (! p.flag)
            SleepConditionVariableSRW (&p.condition, &p.lock, INFINITE, 0);
    }
    else if (! p.flag)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds (ms);

        while (! p.flag)
        {
            const auto left = std::chrono::ceil<std::chrono::milliseconds> (deadline - Clock::now());
            if (left.count() <= 0)
            {
                ReleaseSRWLockExclusive (&p.lock);
                return false;
            }
            SleepConditionVariableSRW (&p.condition, &p.lock, static_cast<DWORD> (left.count()), 0);
        }
    }

    p.flag = false;
    ReleaseSRWLockExclusive (&p.lock);
    return true;
}
