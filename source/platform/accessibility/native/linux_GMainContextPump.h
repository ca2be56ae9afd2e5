// Linux (accessibility module): a GLib main context run by another loop.
#pragma once

#include <glib.h>

#include <functional>
#include <vector>

namespace zeq::platform
{

/** Runs a GLib main context inside another program's loop (the toolkit's message loop): each step
    dispatches what is ready now, then hands the loop what the context waits for next (its file
    descriptors and its timeout), and the loop calls step again when any of those is ready. So the
    context's sources run on the loop's thread and no thread of its own is needed.

    Create, use and destroy on the loop's thread. The context is acquired for this thread from
    construction to destruction. */
class GMainContextPump
{
public:
    /** Replaces what the loop watches for the context: these descriptors (entries for one
        descriptor may repeat) and a timeout in milliseconds (-1 for none). */
    using Watch = std::function<void (const std::vector<GPollFD>& descriptors, int timeoutMs)>;

    /** Acquires context (a reference is kept) and takes a first step. */
    GMainContextPump (GMainContext* context, Watch watch);

    /** Has the loop watch nothing more, then releases the context. Sources left in it are not
        dispatched again. */
    ~GMainContextPump();

    /** Dispatches what is ready now, then watches the context's descriptors and timeout. Called by
        the loop; a caller that has just added a source may call it to take the source into
        account at once. */
    void step();

private:
    GMainContext* context;
    Watch watch;
    std::vector<GPollFD> fds; ///< what the last query asked for
    bool stepping = false;    ///< a dispatch that steps again returns at once

    GMainContextPump (const GMainContextPump&) = delete;
    GMainContextPump& operator= (const GMainContextPump&) = delete;
};

} // namespace zeq::platform
