// Linux: Signal over a futex whose timed waits run on CLOCK_MONOTONIC, so a wall clock set back or
// forward (by hand, or by NTP stepping it) changes no wait's length.
#include "kernel/Kernel.h"
#include "kernel/native/linux_Signal.h"

#include <atomic>
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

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

namespace
{
/** The event's word: 1 set, 0 clear. The waits sleep on it in the kernel (futex(2)): a timed wait
    that runs out costs one system call, as a plain sleep does (a condition variable's timed wait
    costs two), which is what the device watcher's 10 ms poll pays while idle. */
int* futexWord (std::atomic<int>& word)
{
    static_assert (sizeof (std::atomic<int>) == sizeof (int) && std::atomic<int>::is_always_lock_free);
    return reinterpret_cast<int*> (&word);
}

/** Sleeps while the word still reads expected, at most for relative (null: without limit); may
    return early (a wake, a signal handler). FUTEX_WAIT measures its relative time-out on the
    monotonic clock. */
void futexWait (std::atomic<int>& word, int expected, const timespec* relative)
{
    ::syscall (SYS_futex, futexWord (word), FUTEX_WAIT_PRIVATE, expected, relative, nullptr, 0);
}

void futexWakeAll (std::atomic<int>& word)
{
    ::syscall (SYS_futex, futexWord (word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

/** The time from now until deadline, or nothing when it has passed. */
bool timeLeft (const timespec& deadline, timespec& left)
{
    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    left.tv_sec = deadline.tv_sec - now.tv_sec;
    left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
    if (left.tv_nsec < 0)
    {
        left.tv_nsec += 1000000000L;
        left.tv_sec -= 1;
    }
    return left.tv_sec > 0 || (left.tv_sec == 0 && left.tv_nsec > 0);
}
} // namespace

struct Signal::Pimpl
{
    std::atomic<int> word { 0 };

    /** Clears the word when it is set: true for the one waiter that does. */
    bool take()
    {
        int set = 1;
        return word.compare_exchange_strong (set, 0);
    }
};

Signal::Signal()
    : pimpl (std::make_unique<Pimpl>())
{
}

Signal::~Signal() = default;

void Signal::signal()
{
    pimpl->word.store (1);
    futexWakeAll (pimpl->word);
}

void Signal::reset()
{
    pimpl->word.store (0);
}

bool Signal::wait (int ms)
{
    auto& p = *pimpl;
    if (ms < 0)
    {
        while (! p.take())
            futexWait (p.word, 0, nullptr);
        return true;
    }

    timespec now {};
    clock_gettime (CLOCK_MONOTONIC, &now);
    const timespec deadline = zeq::kernel::deadlineAfter (now, ms);
    timespec left {};
    while (! p.take())
    {
        if (! timeLeft (deadline, left))
            return false;
        futexWait (p.word, 0, &left);
    }
    return true;
}
