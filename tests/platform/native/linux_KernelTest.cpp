// Linux's Signal: the deadline of a timed wait on the monotonic clock.
#include "kernel/native/linux_Signal.h"

#include <gtest/gtest.h>

namespace
{
//==============================================================================
// Deadline arithmetic, with the clock's value given.
struct DeadlineCase
{
    long seconds, nanoseconds;
    int ms;
    long expectedSeconds, expectedNanoseconds;
};

class DeadlineTest : public ::testing::TestWithParam<DeadlineCase>
{
};

TEST_P (DeadlineTest, NanosecondsStayBelowOneSecond)
{
    const auto& c = GetParam();
    timespec now {};
    now.tv_sec = c.seconds;
    now.tv_nsec = c.nanoseconds;
    const timespec deadline = zeq::kernel::deadlineAfter (now, c.ms);
    EXPECT_EQ (deadline.tv_sec, c.expectedSeconds);
    EXPECT_EQ (deadline.tv_nsec, c.expectedNanoseconds);
    EXPECT_LT (deadline.tv_nsec, 1000000000L);
}

INSTANTIATE_TEST_SUITE_P (
    Kernel, DeadlineTest,
    ::testing::Values (DeadlineCase { 100, 500000000, 999, 101, 499000000 }, // crosses a second boundary
                       DeadlineCase { 100, 999999999, 1, 101, 999999 },      // the smallest carry
                       DeadlineCase { 100, 0, 0, 100, 0 },
                       DeadlineCase { 100, 250000000, 2750, 103, 0 },        // whole seconds plus an exact carry
                       DeadlineCase { 100, 499999999, 500, 100, 999999999 }, // just below the carry
                       DeadlineCase { 0, 1, 86400000, 86400, 1 }));          // a day's wait from the clock's start
} // namespace
