// Runs the toolkit's message loop from a test (the test thread is the message thread), until a
// condition holds or a generous limit passes. The limit only stops a failing test from hanging;
// passing tests never reach it.
#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace juce
{
// The toolkit's own single step of the message loop (juce_events); no header declares it, and
// runDispatchLoopUntil is not available in builds without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zeq::testing
{
/** Dispatches messages until done() is true; false when limitMs passed first. */
template <typename Condition>
bool pumpUntil (Condition done, int limitMs = 5000)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (limitMs);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Dispatches every message that is already waiting (and those they post at once). */
inline void pumpPending()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace zeq::testing
