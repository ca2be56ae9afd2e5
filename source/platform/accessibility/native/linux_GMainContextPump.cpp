#include "linux_GMainContextPump.h"

#include <utility>

namespace zeq::platform
{
namespace
{
/** Rounds of dispatching in one step before the rest waits for the loop's next turn: a source that
    is always ready (an idle source) must not keep the loop from its other work. */
constexpr int maxRoundsPerStep = 16;
} // namespace

GMainContextPump::GMainContextPump (GMainContext* contextToRun, Watch watchIn)
    : context (g_main_context_ref (contextToRun)),
      watch (std::move (watchIn))
{
    g_main_context_acquire (context);
    step();
}

GMainContextPump::~GMainContextPump()
{
    watch ({}, -1);
    g_main_context_release (context);
    g_main_context_unref (context);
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
        while (
            (count = g_main_context_query (context, priority, &timeoutMs, fds.data(), static_cast<gint> (fds.size())))
            > static_cast<gint> (fds.size()))
            fds.resize (static_cast<std::size_t> (count));

        g_poll (fds.data(), static_cast<guint> (count), 0);
        const bool ready = g_main_context_check (context, priority, fds.data(), count) != FALSE;
        if (ready)
            g_main_context_dispatch (context);

        if (! ready || round + 1 == maxRoundsPerStep)
        {
            // Something still ready comes back after no time, on the loop's timer.
            watch (std::vector<GPollFD> (fds.begin(), fds.begin() + count), ready ? 0 : timeoutMs);
            break;
        }
    }

    stepping = false;
}

} // namespace zeq::platform
