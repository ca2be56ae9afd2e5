/*
 * One mutex guards both the flag and the action. A request therefore either finds the action
 * installed and runs it, or comes first and leaves that to the Scope's constructor; no installed
 * action runs twice.
 */
#include "StopRequest.h"

#include <chrono>

namespace zeq::tool
{

void StopRequest::request()
{
    const std::lock_guard<std::mutex> hold (lock);
    if (flag)
        return;
    flag = true;
    if (action)
        action();
    changed.notify_all();
}

bool StopRequest::requested() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return flag;
}

bool StopRequest::waitFor (int ms) const
{
    std::unique_lock<std::mutex> hold (lock);
    // The predicate is tested before waiting too, so an earlier request returns true at once.
    return changed.wait_for (hold, std::chrono::milliseconds (ms), [this] { return flag; });
}

StopRequest::Scope::Scope (StopRequest& s, std::function<void()> a)
    : owner (s)
{
    const std::lock_guard<std::mutex> hold (owner.lock);
    owner.action = std::move (a);
    if (owner.flag && owner.action)
        owner.action();
}

StopRequest::Scope::~Scope()
{
    const std::lock_guard<std::mutex> hold (owner.lock);
    owner.action = nullptr;
}

} // namespace zeq::tool
