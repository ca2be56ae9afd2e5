// Windows: the toolkit's own hand-over serves. A second start finds the toolkit's
// single-instance lock held, and the toolkit sends its command line to the windows of the running
// instance (WM_COPYDATA to the toolkit's message windows of this desktop, so of this user's
// session), whose application object then hears anotherInstanceStarted. The channel therefore
// opens nothing of its own here.
#include "../InstanceChannel.h"

namespace zeq::platform
{

/** Nothing of its own to listen with. */
struct InstanceChannel::Pimpl
{
};

InstanceChannel::InstanceChannel (std::string)
    : pimpl (std::make_unique<Pimpl>())
{
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen (std::function<void()>)
{
    // The toolkit calls anotherInstanceStarted on the message thread itself.
    return true;
}

bool InstanceChannel::notifyRunningInstance (const std::string&)
{
    // The toolkit has already sent its message before this start gave up; nothing is sent from
    // here, so nothing is known to have been heard.
    return false;
}

} // namespace zeq::platform
