// Proc, Lock and Signal: the stop budget, auto-reset with several waiters, timed waits, nested
// locking.
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace
{
//==============================================================================
// The stop budget, with the sleeps counted instead of timed.
struct PollCase
{
    int timeout;
    int sleepsUntilStopped; // -1: the thread never ends
    int expectedSleeps;
    bool expectedStillRunning;
};

int sleepsSoFar = 0;
int stopAfter = -1;

bool fakeRunning (const void*)
{
    return stopAfter < 0 || sleepsSoFar < stopAfter;
}

void countingSleep (int ms)
{
    EXPECT_EQ (ms, 5);
    ++sleepsSoFar;
}

class StopBudgetTest : public ::testing::TestWithParam<PollCase>
{
};

TEST_P (StopBudgetTest, SleepsAtMostTimeoutOverFive)
{
    const auto& c = GetParam();
    sleepsSoFar = 0;
    stopAfter = c.sleepsUntilStopped;
    const bool running = zeq::kernel::pollWhileRunning (&fakeRunning, nullptr, c.timeout, &countingSleep);
    EXPECT_EQ (sleepsSoFar, c.expectedSleeps);
    EXPECT_EQ (running, c.expectedStillRunning);
}

INSTANTIATE_TEST_SUITE_P (Kernel, StopBudgetTest,
                          ::testing::Values (PollCase { 12, -1, 2, true }, // two sleeps, then gives up
                                             PollCase { 3, -1, 0, true },  // 1 to 4 ms: no sleep at all
                                             PollCase { 5, -1, 1, true },
                                             PollCase { 50, 3, 3, false },   // ends within the budget
                                             PollCase { -1, 40, 40, false }, // no limit
                                             PollCase { 0, 40, 40, false },  // no limit either
                                             PollCase { 12, 0, 0, false })); // not running: returns at once

//==============================================================================
/** A body that runs until released. */
class HeldProc : public Proc
{
public:
    ~HeldProc() { release(); }
    void release() { released = true; }
    using Proc::startProc;
    using Proc::stopProc;

    std::atomic<bool> released { false };
    std::atomic<bool> bodyReturned { false };

protected:
    void proc() override
    {
        while (! released)
            Proc::sleep (1);
        Proc::sleep (20); // returning late shows stopProc really waits
        bodyReturned = true;
    }
};

class QuickProc : public Proc
{
public:
    std::atomic<int> runs { 0 };

protected:
    void proc() override { ++runs; }
};

TEST (ProcTest, LimitedStopReportsARunningThreadAndUnlimitedStopWaitsForTheBody)
{
    HeldProc p;
    p.startProc();
    EXPECT_TRUE (p.stopProc (12));
    EXPECT_TRUE (p.stopProc (3));
    p.release();
    EXPECT_FALSE (p.stopProc (-1));
    EXPECT_TRUE (p.bodyReturned);
}

TEST (ProcTest, StopWithZeroTimeoutWaitsForTheBody)
{
    HeldProc p;
    p.startProc();
    p.release();
    EXPECT_FALSE (p.stopProc (0));
    EXPECT_TRUE (p.bodyReturned);
}

TEST (ProcTest, NeverStartedStopsAtOnce)
{
    QuickProc p;
    EXPECT_FALSE (p.stopProc (5));
    EXPECT_FALSE (p.stopProc (-1));
    EXPECT_EQ (p.runs, 0);
}

TEST (ProcTest, BodyThatReturnsAtOnceNeverLeavesAStaleHandle)
{
    // The body may end before startProc has stored the handle; the object must still count as
    // stopped afterwards (an unlimited stop would otherwise hang).
    for (int i = 0; i < 200; ++i)
    {
        QuickProc p;
        p.startProc();
        ASSERT_FALSE (p.stopProc (-1));
        ASSERT_EQ (p.runs, 1);
    }
}

//==============================================================================
TEST (SignalTest, ZeroTimeoutTestsAndConsumes)
{
    Signal s;
    EXPECT_FALSE (s.wait (0));
    s.signal();
    EXPECT_TRUE (s.wait (0));
    EXPECT_FALSE (s.wait (0)); // auto-reset
    s.signal();
    s.reset();
    EXPECT_FALSE (s.wait (0));
}

TEST (SignalTest, TimedWaitRunsOutWithoutTouchingTheEvent)
{
    Signal s;
    EXPECT_FALSE (s.wait (15));
    s.signal();
    EXPECT_TRUE (s.wait (15));
}

TEST (SignalTest, UnlimitedWaitReturnsAfterSignalFromAnotherThread)
{
    Signal s;
    std::thread signaller ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        s.signal();
    });
    EXPECT_TRUE (s.wait (-1));
    signaller.join();
    EXPECT_FALSE (s.wait (0));
}

TEST (SignalTest, OneSignalReleasesExactlyOneOfTwoWaiters)
{
    Signal s;
    std::atomic<int> returned { 0 };
    auto waiter = [&] {
        if (s.wait (-1))
            ++returned;
    };
    std::thread a (waiter), b (waiter);

    s.signal();
    while (returned.load() == 0)
        std::this_thread::yield();

    // The winner consumed the event: it is clear, and the other waiter stays blocked.
    EXPECT_FALSE (s.wait (0));
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (returned.load(), 1);

    s.signal();
    a.join();
    b.join();
    EXPECT_EQ (returned.load(), 2);
    EXPECT_FALSE (s.wait (0));
}

//==============================================================================
TEST (LockTest, NestedEntryThenEqualExitsLeavesTheMutexFree)
{
    Lock lock;
    lock.enter();
    lock.enter();
    lock.exit();
    lock.exit();

    auto other = std::async (std::launch::async, [&] {
        lock.enter();
        lock.exit();
        return true;
    });
    ASSERT_EQ (other.wait_for (std::chrono::seconds (5)), std::future_status::ready);
    EXPECT_TRUE (other.get());
}

TEST (LockTest, HolderKeepsOthersOutUntilTheLastExit)
{
    Lock lock;
    lock.enter();
    lock.enter();
    std::atomic<bool> entered { false };
    std::thread other ([&] {
        lock.enter();
        entered = true;
        lock.exit();
    });

    lock.exit();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (entered); // one level still held
    lock.exit();
    other.join();
    EXPECT_TRUE (entered);
}
} // namespace
