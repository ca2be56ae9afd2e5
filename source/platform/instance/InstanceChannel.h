// Hand-over from a second start of the program to the running instance.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zeq::platform
{

/** A per-user rendezvous point through which a second start of the program asks the running
    instance to come to the front.

    The toolkit's own hand-over is empty on some platforms (Linux), so the program carries its own
    there; where the toolkit's works (Windows), the channel opens nothing and the toolkit delivers
    anotherInstanceStarted itself. Only processes of the same user are heard; a channel left behind
    by a crashed instance never blocks the next start. Create, listen and destroy on one thread
    (the message thread); the callback runs on the channel's own thread, so it must only post work
    to the message thread.
*/
class InstanceChannel
{
public:
    /** Opens nothing yet; applicationName names the rendezvous point. */
    explicit InstanceChannel (std::string applicationName);

    /** Stops listening and joins the listening thread; no callback runs after it returns. */
    ~InstanceChannel();

    /** Running instance: starts listening. onAnotherStart is called, on the channel's thread,
        once for every later start. Returns false when the channel cannot be opened. */
    bool listen (std::function<void()> onAnotherStart);

    /** Second start: tells the running instance. True when an instance of the same user heard it. */
    static bool notifyRunningInstance (const std::string& applicationName);

private:
    /** What the platform listens with (native/). */
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    InstanceChannel (const InstanceChannel&) = delete;
    InstanceChannel& operator= (const InstanceChannel&) = delete;
};

} // namespace zeq::platform
