// A FIFO for tests of code that must never wait on one (the updater's readers of its own files).
//
// Should the code under test wait in open() or read() on it nonetheless, a guard thread lets it
// through once the limit has passed (it opens the write end without waiting and closes it again,
// so the reader sees an empty file), and the test fails: a test that looks for such a hang ends
// within its limit even when the hang is there, and leaves no thread behind.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zeq::testing
{

class GuardedFifo
{
public:
    /** Makes a FIFO at path (replacing whatever is there) and starts the guard. */
    explicit GuardedFifo (std::string path, std::chrono::milliseconds limit = std::chrono::seconds (5))
        : where (std::move (path))
    {
        ::unlink (where.c_str());
        EXPECT_EQ (::mkfifo (where.c_str(), 0600), 0) << where << ": " << std::strerror (errno);
        guard = std::thread ([this, limit] { watch (limit); });
    }

    /** Stops the guard and removes the FIFO; fails the test if a reader had to be let through. */
    ~GuardedFifo()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            ending = true;
        }
        changed.notify_all();
        guard.join();
        ::unlink (where.c_str());
        EXPECT_FALSE (stuck.load()) << "something waited on the FIFO " << where << " until the guard let it through";
    }

    const std::string& path() const { return where; }

    GuardedFifo (const GuardedFifo&) = delete;
    GuardedFifo& operator= (const GuardedFifo&) = delete;

private:
    void watch (std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> hold (lock);
        if (changed.wait_for (hold, limit, [this] { return ending; }))
            return;
        // From here on every reader that holds the FIFO open is one that waited too long.
        while (! changed.wait_for (hold, std::chrono::milliseconds (10), [this] { return ending; }))
        {
            const int fd = ::open (where.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
            {
                stuck = true;
                ::close (fd);
            }
        }
    }

    const std::string where;
    std::mutex lock;
    std::condition_variable changed;
    bool ending = false; // under lock
    std::atomic<bool> stuck { false };
    std::thread guard;
};

} // namespace zeq::testing
