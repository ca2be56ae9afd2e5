// Which listed HID devices this process may open, kept current for the native host.
//
// Each listed node carries whether this process may open it (HidDeviceInfo::access). A node the
// process may not open yet is pending and looked at again every few tens of milliseconds (a
// desktop grants access just after the node appears) until it is granted or its grace
// (hidAccessGrace) has passed; a denied node is looked at again every second and whenever the
// system reports a change of the node (new rules applied). Only the watched devices (the ones
// being updated, HidHost::watchAccessOf) are looked at: no keyboard or mouse is ever opened. A
// watched device is held for this program while it is armed (HidNodeLock); one that another
// program holds is in use, looked at again as a denied one is.
//
// The tracker holds the rules and the schedule of the checks; the host keeps the list and owns
// each node's HidTrackedAccess beside its entry. Not thread-safe: the host calls every member
// with its own lock held.
#pragma once

#include "hid/HidHost.h"
#include "hid/HidNodeLock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zeq::platform
{

/** What access tracking keeps of one listed node beside its entry: when it was listed (its grace
    runs from then) and, while this program holds the node, the hold. Owned by the host's record
    of the node. */
struct HidTrackedAccess
{
    std::chrono::steady_clock::time_point listedAt;
    std::unique_ptr<HidNodeLock> held; ///< this program holds the node (armed, watched)
};

/** The access rules of the native host and the schedule of its checks. Each node is given as its
    entry (whose access and accessError the tracker sets; its path names the node) and its
    HidTrackedAccess. */
class HidAccessTracker
{
public:
    using Clock = std::chrono::steady_clock;

    /** How often a pending node is looked at again. */
    static constexpr std::chrono::milliseconds pendingCheckPeriod { 50 };
    /** How often denied and in-use nodes are looked at again. */
    static constexpr std::chrono::milliseconds deniedCheckPeriod { 1000 };

    /** A take of a node that finds it in use is tried this many times, this far apart, before the
        node counts as in use: another program's look at whether the node is in use takes it and
        lets go at once, which must neither make this program's take fail nor make its own look
        see the node in use (several updaters starting at once look at every node). A node found
        in use already is held, not looked at: the periodic look at it takes it once. */
    static constexpr int takeTries = 10;
    static constexpr std::chrono::milliseconds takePause { 2 };

    /** Takes a node with take (HidNodeLock::take's way), and again while it finds the node in use,
        up to tries times takePause apart; the last outcome and error are take's. */
    static std::unique_ptr<HidNodeLock> takeOverALook (
        const std::function<std::unique_ptr<HidNodeLock> (HidNodeLock::Outcome&, int&)>& take,
        HidNodeLock::Outcome& outcome, int& error, int tries = takeTries);

    /** How a node is taken: HidNodeLock::take, or a test's own. */
    using NodeTake =
        std::function<std::unique_ptr<HidNodeLock> (const std::string& path, HidNodeLock::Outcome&, int& error)>;

    /** take: how nodes are taken and looked at. */
    explicit HidAccessTracker (NodeTake take = &HidNodeLock::take);

    /** From now on only devices with these IDs are looked at (and held while armed); until it is
        called, every device is looked at and none is held. */
    void watch (std::int32_t vendorID, std::int32_t productID);

    /** From now on only the watched device on this USB port path is looked at and held
        (HidHost::watchAccessOnlyAtPort); empty: every watched device. */
    void watchOnlyAtPort (std::string port);

    /** Whether the node's access is checked and kept current: every node until watch names the
        watched ones. */
    bool isWatched (const HidDeviceInfo& node) const;

    /** Whether the node is a watched device, held for one program at a time. */
    bool isProbed (const HidDeviceInfo& node) const;

    /** Starts tracking a node listed now: its grace starts, and its access is checked. */
    void track (HidDeviceInfo& node, HidTrackedAccess& tracked, Clock::time_point now) const;

    /** Checks the node's access again; true when it changed. A node the process may open is in
        use while another program holds it (taken and let go again at once to find out). A node
        that is not watched, or that this program holds, is granted without a look. */
    bool check (HidDeviceInfo& node, HidTrackedAccess& tracked, Clock::time_point now) const;

    /** Whether a node with this access is looked at again by a periodic check: a pending one
        always, denied and in-use ones when includeDenied. */
    static bool isCheckedAgain (HidAccess access, bool includeDenied);

    /** Takes a watched node for this program, unless held already; false (with its access now
        saying why) when another program holds it or it cannot be opened. True at once for a node
        that is not probed. */
    bool holdForThisProgram (HidDeviceInfo& node, HidTrackedAccess& tracked) const;

    /** Lets another program take the node (this program no longer holds it). */
    static void letGo (HidTrackedAccess& tracked);

    /** Whether Output reports may go to the node: not while it is a watched device this program
        does not hold (another program may be updating it). */
    bool maySendTo (const HidDeviceInfo& node, const HidTrackedAccess& tracked) const;

    /** Starts the schedule of the periodic checks: the first check of denied and in-use nodes is
        due a deniedCheckPeriod after now. */
    void startSchedule (Clock::time_point now);

    /** When the periodic checks want the host's timer to wake: a pendingCheckPeriod after now
        while any node is pending, else at the next check of denied and in-use nodes while there
        are any; Clock::time_point::max() when none is waiting. */
    Clock::time_point nextCheck (bool anyPending, bool anyDeniedOrInUse, Clock::time_point now) const;

    /** Whether the check of denied and in-use nodes is due at now; when it is, the next one is
        scheduled a deniedCheckPeriod later. */
    bool takeDeniedCheck (Clock::time_point now);

private:
    static bool setAccess (HidDeviceInfo& node, HidAccess access, int error);
    std::unique_ptr<HidNodeLock> takeNode (const std::string& path, HidNodeLock::Outcome& outcome, int& error,
                                           int tries) const;

    NodeTake take;

    bool watching = false; // watch was called: only those devices are looked at
    std::int32_t watchedVendor = 0, watchedProduct = 0;
    std::string watchedPort; // empty: every port
    Clock::time_point nextDeniedCheck;
};

} // namespace zeq::platform
