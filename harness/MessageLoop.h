// Drives the toolkit's message loop from programs that have no application loop of their own: the
// tests (whose thread is the message thread) and the benchmark programs. They step the loop
// themselves, or hand work to it from another thread while it runs.
#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <future>
#include <thread>
#include <type_traits>

namespace juce
{
// One step of the toolkit's message loop (juce_events; no header declares it, and
// runDispatchLoopUntil is not available in builds without modal loops). With true it returns false
// at once when nothing is pending; with false it sleeps until a message comes, as the
// application's own loop does.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zeq::harness
{
/** Runs f on the message thread and waits for its result. Call it from another thread only, while
    the message thread runs the loop. */
template <typename F>
auto onMessageThread (F f) -> decltype (f())
{
    using R = decltype (f());
    std::promise<R> promise;
    auto future = promise.get_future();
    juce::MessageManager::callAsync ([&] {
        if constexpr (std::is_void_v<R>)
        {
            f();
            promise.set_value();
        }
        else
            promise.set_value (f());
    });
    return future.get();
}

/** Steps the loop on the calling (message) thread until done() holds; false when limitMs passed
    first. It polls, so a condition set by another thread without a message is seen too, sleeping
    idleStep whenever nothing is pending (a shorter step answers sooner and costs more CPU). The
    limit only stops a failing caller from hanging: a passing one never reaches it. */
template <typename Condition>
bool pumpUntil (Condition done, int limitMs = 5000,
                std::chrono::microseconds idleStep = std::chrono::milliseconds (1))
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (idleStep);
    }
    return true;
}

/** Steps the loop on the calling (message) thread for the given time. */
inline void pumpFor (std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

/** Delivers the messages already pending and those they post at once (at most 1000, so a message
    that posts itself again cannot keep the caller here). */
inline void pumpPending()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace zeq::harness
