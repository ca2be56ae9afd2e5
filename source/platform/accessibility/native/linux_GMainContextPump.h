// Linux: a GLib main context run by the toolkit's message loop.
#pragma once

#include <juce_events/juce_events.h>

#include <glib.h>

#include <map>
#include <memory>
#include <vector>

namespace zeq::platform
{

/** Runs a GLib main context on the toolkit's message thread, inside the toolkit's own loop: the
    context's file descriptors are watched by the loop (juce::LinuxEventLoop::registerFdCallback)
    and its next timeout by a toolkit timer, so its sources are dispatched on the message thread
    and no thread of its own is needed. Each step runs what is ready, then watches what the context
    asks for next.

    Create, use and destroy on the message thread. The context is acquired for this thread from
    construction to destruction. */
class GMainContextPump : private juce::Timer
{
public:
    /** Acquires context (a reference is kept) and watches what it waits for. */
    explicit GMainContextPump (GMainContext* context);

    /** Stops watching, then releases the context. Sources left in it are not dispatched again. */
    ~GMainContextPump() override;

    /** Dispatches what is ready now, then watches the context's descriptors and timeout. Called
        by the loop itself; a caller that has just added a source may call it to take the source
        into account at once. */
    void step();

private:
    void timerCallback() override;

    /** Watches these descriptors (events of entries for one descriptor joined) and the timeout
        (milliseconds; -1 for none). */
    void watch (const std::vector<GPollFD>& wanted, int timeoutMs);

    GMainContext* context;
    std::vector<GPollFD> fds;            ///< what the last query asked for
    std::map<int, short> watched;        ///< descriptor → events registered with the loop
    bool stepping = false;               ///< a dispatch that steps again returns at once
    /** What the loop's callbacks reach this object through: the loop may still call a callback
        of this round after the pump went, which then finds nothing. */
    std::shared_ptr<GMainContextPump*> self;

    JUCE_DECLARE_NON_COPYABLE (GMainContextPump)
};

} // namespace zeq::platform
