// Linux: the deadline arithmetic of Signal's timed wait.
#pragma once

#include <ctime>

namespace zeq::kernel
{
/** The absolute deadline ms milliseconds after now (ms >= 0), both on the clock the wait runs on
    (CLOCK_MONOTONIC): the nanoseconds always stay below one second, carrying into the seconds.
    Pure; any thread. */
timespec deadlineAfter (const timespec& now, int ms);
} // namespace zeq::kernel
