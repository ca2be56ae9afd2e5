// Drives the toolkit's message loop from programs that have no application loop of their own: the
// tests (whose thread is the message thread), the benchmark programs and the screen gallery. They
// step the loop themselves, or hand work to it from another thread while it runs.
//
// The one place that steps the loop: the toolkit's public runDispatchLoopUntil exists only in
// builds that permit modal loops (this one does not), so the loop's single step is declared here.
#pragma once

#include "OnMessageThread.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace juce
{
// One step of the toolkit's message loop (juce_events; no header declares it). With true it
// returns false at once when nothing is pending; with false it sleeps until a message comes, as
// the application's own loop does.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zeq::harness
{
using zeq::onMessageThread;

/** Steps the loop on the calling (message) thread until done() holds; false when limitMs passed
    first. It polls, so a condition set by another thread without a message is seen too, sleeping
    idleStep whenever nothing is pending (a shorter step answers sooner and costs more CPU). The
    limit only stops a failing caller from hanging: a passing one never reaches it. */
template <typename Condition>
bool pumpUntil (Condition done, int limitMs = 5000, std::chrono::microseconds idleStep = std::chrono::milliseconds (1))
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

/** Steps the loop on the calling (message) thread for the given time, polling as pumpUntil. */
inline void pumpFor (std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    pumpUntil ([end] { return std::chrono::steady_clock::now() >= end; }, static_cast<int> (duration.count()) + 1000);
}

/** Delivers the messages already pending and those they post at once (at most 1000, so a message
    that posts itself again cannot keep the caller here). */
inline void pumpPending()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Runs the loop on the calling (message) thread until done() holds, sleeping in it between
    messages as the application does: it costs no CPU while idle, so whoever changes done() must
    post a message afterwards (wakeMessageLoop) for it to be seen. False when limit passed first
    (looked at after each message). */
template <typename Condition>
bool runLoopUntil (Condition done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        juce::dispatchNextMessageOnSystemQueue (false);
    }
    return true;
}

/** Posts an empty message, so that runLoopUntil looks at its condition again. Any thread. */
inline void wakeMessageLoop()
{
    juce::MessageManager::callAsync ([] {});
}

/** Runs the loop on the calling (message) thread for the given time, sleeping between messages
    (a thread of its own posts the message that ends it). */
inline void runLoopFor (std::chrono::milliseconds duration)
{
    auto done = std::make_shared<std::atomic<bool>> (false);
    std::thread alarm ([duration, done] {
        std::this_thread::sleep_for (duration);
        juce::MessageManager::callAsync ([done] { *done = true; });
    });
    runLoopUntil ([&done] { return done->load(); }, duration + std::chrono::seconds (10));
    alarm.join();
}
} // namespace zeq::harness
