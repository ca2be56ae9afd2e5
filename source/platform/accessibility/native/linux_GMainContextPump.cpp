#include "linux_GMainContextPump.h"

#include <utility>

namespace zeq::platform
{
namespace
{
/** Rounds of dispatching in one step before the rest waits for the timer: a source that is always
    ready (an idle source) must not keep the message thread from its other work. */
constexpr int maxRoundsPerStep = 16;
} // namespace

GMainContextPump::GMainContextPump (GMainContext* contextToRun)
    : context (g_main_context_ref (contextToRun)), self (std::make_shared<GMainContextPump*> (this))
{
    g_main_context_acquire (context);
    step();
}

GMainContextPump::~GMainContextPump()
{
    *self = nullptr;
    stopTimer();
    for (const auto& entry : watched)
        juce::LinuxEventLoop::unregisterFdCallback (entry.first);
    watched.clear();
    g_main_context_release (context);
    g_main_context_unref (context);
}

void GMainContextPump::timerCallback()
{
    step();
}

void GMainContextPump::step()
{
    if (std::exchange (stepping, true))
        return;

    for (int round = 0;; ++round)
    {
        gint priority = 0;
        g_main_context_prepare (context, &priority);

        gint timeoutMs = -1;
        gint count = 0;
        while ((count = g_main_context_query (context, priority, &timeoutMs, fds.data(), static_cast<gint> (fds.size())))
               > static_cast<gint> (fds.size()))
            fds.resize (static_cast<std::size_t> (count));

        g_poll (fds.data(), static_cast<guint> (count), 0);
        const bool ready = g_main_context_check (context, priority, fds.data(), count) != FALSE;
        if (ready)
            g_main_context_dispatch (context);

        if (! ready || round + 1 == maxRoundsPerStep)
        {
            watch (std::vector<GPollFD> (fds.begin(), fds.begin() + count), ready ? 0 : timeoutMs);
            break;
        }
    }

    stepping = false;
}

void GMainContextPump::watch (const std::vector<GPollFD>& wanted, int timeoutMs)
{
    std::map<int, short> events;
    for (const auto& fd : wanted)
        events[fd.fd] = static_cast<short> (events[fd.fd] | fd.events);

    for (auto it = watched.begin(); it != watched.end();)
    {
        const auto now = events.find (it->first);
        if (now != events.end() && now->second == it->second)
        {
            ++it;
            continue;
        }
        juce::LinuxEventLoop::unregisterFdCallback (it->first);
        it = watched.erase (it);
    }

    for (const auto& [fd, mask] : events)
        if (watched.find (fd) == watched.end())
        {
            juce::LinuxEventLoop::registerFdCallback (fd, [pump = self] (int)
            {
                if (*pump != nullptr)
                    (*pump)->step();
            }, mask);
            watched.emplace (fd, mask);
        }

    // Something still ready comes back on the timer, not as a message of its own: the toolkit's
    // loop delivers every message queued while it delivers, so a message that posted another
    // would keep it there.
    if (timeoutMs >= 0)
        startTimer (juce::jmax (1, timeoutMs));
    else
        stopTimer();
}

} // namespace zeq::platform
