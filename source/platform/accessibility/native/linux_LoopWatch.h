// Linux: descriptors and a timeout of another event loop watched by the toolkit's message loop.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zeq::platform
{

/** Watches, for another event loop run on the message thread (the accessibility module's GLib main
    context), the file descriptors it waits on and its next timeout: the descriptors through the
    toolkit's loop (juce::LinuxEventLoop::registerFdCallback), the timeout on a toolkit timer.
    When any is ready, onReady runs, which steps the other loop; that then says what to watch next.

    Create, use and destroy on the message thread; onReady never runs after destruction. */
class LoopWatch : private juce::Timer
{
public:
    /** A descriptor and the poll(2) events wanted of it. */
    struct Descriptor
    {
        int fd;
        short events;
    };

    explicit LoopWatch (std::function<void()> onReady);

    /** Stops watching. */
    ~LoopWatch() override;

    /** Watches these descriptors (the events of entries for one descriptor joined) and, when
        timeoutMs is 0 or more, that many milliseconds (at least 1), instead of what was watched
        before. */
    void watch (const std::vector<Descriptor>& descriptors, int timeoutMs);

private:
    void timerCallback() override;

    std::function<void()> onReady;
    std::map<int, short> watched; ///< descriptor → events registered with the loop
    /** What the loop's callbacks reach this object through: the loop may still call a callback
        of this round after the watch went, which then finds nothing. */
    std::shared_ptr<LoopWatch*> self;

    JUCE_DECLARE_NON_COPYABLE (LoopWatch)
};

} // namespace zeq::platform
