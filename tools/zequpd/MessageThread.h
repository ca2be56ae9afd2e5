// Work that must run on the toolkit's message thread (creating and finalising the device
// controller, releasing the host's list), handed over from the command's own thread.
#pragma once

#include <juce_events/juce_events.h>

#include <future>
#include <type_traits>

namespace zeq::tool
{

/** Runs f on the message thread and returns its result: at once when called there, otherwise by
    posting it and waiting, which needs the message thread to run its loop meanwhile. */
template <typename F>
auto onMessageThread (F f) -> decltype (f())
{
    using R = decltype (f());
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        return f();

    std::promise<R> promise;
    auto future = promise.get_future();
    juce::MessageManager::callAsync ([&] {
        if constexpr (std::is_void_v<R>)
        {
            f();
            promise.set_value();
        }
        else
            promise.set_value (f());
    });
    return future.get();
}

} // namespace zeq::tool
