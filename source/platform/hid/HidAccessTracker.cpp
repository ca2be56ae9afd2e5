// The native host's access rules over the platform's check (HidNodeAccess) and hold
// (HidNodeLock).
#include "hid/HidAccessTracker.h"

#include "hid/HidNodeAccess.h"

#include <thread>
#include <utility>

namespace zeq::platform
{

HidAccessTracker::HidAccessTracker (NodeTake t)
    : take (std::move (t))
{
}

// Blocks the calling thread while it waits. With tries at 3, a node that stays in use gets three
// attempts and two pauses; a value of 1 or less still makes one attempt. On return, outcome and
// error are those of the last attempt.
std::unique_ptr<HidNodeLock> HidAccessTracker::takeOverALook (
    const std::function<std::unique_ptr<HidNodeLock> (HidNodeLock::Outcome&, int&)>& takeOnce,
    HidNodeLock::Outcome& outcome, int& error, int tries)
{
    for (int tried = 1;; ++tried)
    {
        auto held = takeOnce (outcome, error);
        // Only inUse is worth waiting out. Any other outcome, success or failure, ends the loop at
        // once, so the result may be null.
        if (outcome != HidNodeLock::Outcome::inUse || tried >= tries)
            return held;
        std::this_thread::sleep_for (takePause);
    }
}

std::unique_ptr<HidNodeLock> HidAccessTracker::takeNode (const std::string& path, HidNodeLock::Outcome& outcome,
                                                         int& error, int tries) const
{
    return takeOverALook ([this, &path] (HidNodeLock::Outcome& o, int& e) { return take (path, o, e); }, outcome, error,
                          tries);
}

void HidAccessTracker::watch (std::int32_t vendorID, std::int32_t productID)
{
    watching = true;
    watchedVendor = vendorID;
    watchedProduct = productID;
}

void HidAccessTracker::watchOnlyAtPort (std::string port)
{
    watchedPort = std::move (port);
}

// Until watch() is called every node counts as watched and has its access checked, yet none is
// probed, so none is ever locked.
bool HidAccessTracker::isWatched (const HidDeviceInfo& node) const
{
    return ! watching || isProbed (node);
}

bool HidAccessTracker::isProbed (const HidDeviceInfo& node) const
{
    // An empty port matches the device at whichever port it sits.
    return watching && node.vendorID == watchedVendor && node.productID == watchedProduct
           && (watchedPort.empty() || node.port == watchedPort);
}

void HidAccessTracker::track (HidDeviceInfo& node, HidTrackedAccess& tracked, Clock::time_point now) const
{
    // Set before the check, which measures the node's age from it: a first check sees an age of
    // zero.
    tracked.listedAt = now;
    check (node, tracked, now);
}

// Returns whether the access value changed. A node this program already holds, or one that is not
// watched, is reported as granted without being tested.
bool HidAccessTracker::check (HidDeviceInfo& node, HidTrackedAccess& tracked, Clock::time_point now) const
{
    int error = 0;
    auto access = HidAccess::granted;
    if (tracked.held == nullptr && isWatched (node))
    {
        error = hidNodeAccessError (node.path);
        access = hidAccessAfterCheck (error, now - tracked.listedAt);
        if (access == HidAccess::granted && isProbed (node))
        {
            auto outcome = HidNodeLock::Outcome::taken;
            int lockError = 0;
            // Let go again at once. A node in use already is held by another program (a look is
            // over within moments): waiting it out would wait, with the host's list locked, for
            // that program's update to end.
            const int tries = node.access == HidAccess::inUse ? 1 : takeTries;
            // node.access still has the previous check's result here, which is why it is updated
            // only at the end. Outcomes other than inUse leave the access granted, and lockError
            // is dropped.
            takeNode (node.path, outcome, lockError, tries);
            if (outcome == HidNodeLock::Outcome::inUse)
                access = HidAccess::inUse;
        }
    }
    return setAccess (node, access, error);
}

bool HidAccessTracker::isCheckedAgain (HidAccess access, bool includeDenied)
{
    return access == HidAccess::pending
           || (includeDenied && (access == HidAccess::denied || access == HidAccess::inUse));
}

// True means sending may go ahead, not that a lock was taken: nodes that are not probed need none.
// Calling it again while holding changes nothing.
bool HidAccessTracker::holdForThisProgram (HidDeviceInfo& node, HidTrackedAccess& tracked) const
{
    if (! isProbed (node) || tracked.held != nullptr)
        return true;
    auto outcome = HidNodeLock::Outcome::taken;
    int error = 0;
    tracked.held = takeNode (node.path, outcome, error, takeTries);
    if (tracked.held != nullptr)
        return true;
    if (outcome == HidNodeLock::Outcome::inUse)
        setAccess (node, HidAccess::inUse, 0);
    else
        setAccess (node, hidAccessAfterCheck (error, Clock::now() - tracked.listedAt), error);
    return false;
}

void HidAccessTracker::letGo (HidTrackedAccess& tracked)
{
    tracked.held.reset();
}

bool HidAccessTracker::maySendTo (const HidDeviceInfo& node, const HidTrackedAccess& tracked) const
{
    return ! isProbed (node) || tracked.held != nullptr;
}

void HidAccessTracker::startSchedule (Clock::time_point now)
{
    nextDeniedCheck = now + deniedCheckPeriod;
}

HidAccessTracker::Clock::time_point HidAccessTracker::nextCheck (bool anyPending, bool anyDeniedOrInUse,
                                                                 Clock::time_point now) const
{
    // Pending nodes come first, and their checks leave nextDeniedCheck alone, so frequent pending
    // checks do not postpone the denied one.
    if (anyPending)
        return now + pendingCheckPeriod;
    if (anyDeniedOrInUse)
        return nextDeniedCheck;
    return Clock::time_point::max();
}

bool HidAccessTracker::takeDeniedCheck (Clock::time_point now)
{
    if (now < nextDeniedCheck)
        return false;
    // Counted from now rather than from the missed deadline, so a late call does not cause a burst
    // of catch-up checks.
    nextDeniedCheck = now + deniedCheckPeriod;
    return true;
}

// A new error code with the same access is stored but not reported as a change.
bool HidAccessTracker::setAccess (HidDeviceInfo& node, HidAccess access, int error)
{
    const bool changed = access != node.access;
    node.access = access;
    node.accessError = error;
    return changed;
}

} // namespace zeq::platform
