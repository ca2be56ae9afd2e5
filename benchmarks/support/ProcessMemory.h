// The soaks' memory figures for the running process (Linux; -1 where a figure is unknown).
#pragma once

#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>

namespace zeq::bench
{
/** Bytes the allocator has handed out and not yet taken back (glibc), in KB. Unlike the resident
    size it does not depend on how the allocator keeps its free pages. */
inline long heapInUseKilobytes()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    return static_cast<long> (mallinfo2().uordblks / 1024);
#else
    return -1;
#endif
}

/** The resident set size, in KB, as the kernel reports it (/proc/self/status). */
inline long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::strtol (line.c_str() + 6, nullptr, 10);
    return -1;
}
} // namespace zeq::bench
