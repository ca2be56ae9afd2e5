#include "linux_LoopWatch.h"

#include <utility>

namespace zeq::platform
{

LoopWatch::LoopWatch (std::function<void()> onReadyIn)
    : onReady (std::move (onReadyIn)),
      self (std::make_shared<LoopWatch*> (this))
{
}

LoopWatch::~LoopWatch()
{
    *self = nullptr;
    stopTimer();
    for (const auto& entry : watched)
        juce::LinuxEventLoop::unregisterFdCallback (entry.first);
}

void LoopWatch::timerCallback()
{
    onReady();
}

void LoopWatch::watch (const std::vector<Descriptor>& descriptors, int timeoutMs)
{
    std::map<int, short> events;
    for (const auto& descriptor : descriptors)
        events[descriptor.fd] = static_cast<short> (events[descriptor.fd] | descriptor.events);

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
            juce::LinuxEventLoop::registerFdCallback (
                fd,
                [watch = self] (int) {
                    if (*watch != nullptr)
                        (*watch)->onReady();
                },
                mask);
            watched.emplace (fd, mask);
        }

    // A source still ready comes back on the timer, not as a message of its own: the toolkit's
    // loop delivers every message queued while it delivers, so a message that posted another
    // would keep it there.
    if (timeoutMs >= 0)
        startTimer (juce::jmax (1, timeoutMs));
    else
        stopTimer();
}

} // namespace zeq::platform
