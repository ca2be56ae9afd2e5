// Hands work to the toolkit's message thread: the device controller is created, initialised and
// finalised there (HidCtrl), whatever thread wants it done.
#pragma once

#include <juce_events/juce_events.h>

#include <future>
#include <type_traits>

namespace zeq
{

/** Runs f on the message thread and returns its result: at once when called there, otherwise by
    posting it (MessageManager::callAsync) and waiting, which needs the message thread to run its
    loop meanwhile. f and what it captures must stay valid until it has run, which this call
    ensures by waiting. */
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

} // namespace zeq
