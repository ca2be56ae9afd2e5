// The simulated host: its list, delivery of the model's replies on the message thread, delayed
// replies, a model that unplugs itself and comes back, and the whole path through HidCtrl.
#include "HidCtrl.h"
#include "MessageLoop.h"
#include "PacketStream.h"
#include "SimulatedHidHost.h"
#include "transfer/TransferProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace zeq::testing
{
namespace
{
using namespace zeq::emulator;
using zeq::harness::pumpFor;
using zeq::harness::pumpPending;
using zeq::harness::pumpUntil;
using zeq::platform::HidDeviceId;
using zeq::platform::HidDeviceInfo;
using zeq::platform::HidHost;

/** Where an armed device's reports land in these tests. */
struct Receiver
{
    static void callback (void* target, int, void*, HidDeviceId sender, unsigned int length)
    {
        auto* self = static_cast<Receiver*> (target);
        self->onMessageThread = self->onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        self->lastSender = sender;
        self->lastLength = length;
        self->lastCode = self->buffer[0];
        self->lastAt = std::chrono::steady_clock::now();
        ++self->count;
    }

    // Hands the host pointers to this object's buffer and mutex as well as to the object itself,
    // so a Receiver has to outlive its arming. Returns false when the host refuses the device, for
    // instance because another host holds it.
    bool arm (HidHost& host, HidDeviceId device)
    {
        return host.armInput (device, buffer.data(), buffer.size(), &Receiver::callback, this, nullptr, &guard);
    }

    std::array<unsigned char, 64> buffer {};
    std::mutex guard;
    std::atomic<int> count { 0 };
    HidDeviceId lastSender = 0;
    unsigned int lastLength = 0;
    int lastCode = -1;
    std::chrono::steady_clock::time_point lastAt;
    bool onMessageThread = true;
};

TEST (SimulatedHidHostTest, ListShowsPluggedDevicesInOrderWhileKept)
{
    SimulatedHidHost host;
    const auto a = host.plug ({ 0x1111, 0x0001, 0x0100, {} });
    const auto b = host.plug ({ 0x2222, 0x0002, 0x0200, {} });
    EXPECT_EQ (host.firstDevice().id, 0u); // not kept yet
    EXPECT_FALSE (host.isValidDevice (a));

    host.buildDeviceList();
    // Plugged after the list was built, yet the walk below finds it, last in order, without a
    // rebuild.
    const auto c = host.plug ({ 0x3333, 0x0003, 0x0300, {} });
    std::vector<HidDeviceInfo> walk;
    // The walk goes by id: each step asks for the device after the one just seen, and id 0 marks
    // the end.
    for (auto d = host.firstDevice(); d.id != 0; d = host.nextDevice (d.id))
        walk.push_back (d);
    ASSERT_EQ (walk.size(), 3u);
    EXPECT_EQ (walk[0].id, a);
    EXPECT_EQ (walk[1].vendorID, 0x2222);
    EXPECT_EQ (walk[1].productID, 0x0002);
    EXPECT_EQ (walk[1].releaseNumber, 0x0200);
    EXPECT_EQ (walk[2].id, c);

    host.unplug (b);
    EXPECT_FALSE (host.isValidDevice (b));
    EXPECT_EQ (host.nextDevice (b).id, 0u); // a walk that lost its place ends
    // With b gone from the middle, the device after a is now c.
    EXPECT_EQ (host.nextDevice (a).id, c);
    const unsigned char byte = 0;
    EXPECT_NE (host.sendOutputReport (b, 0, &byte, 1), 0);

    host.releaseDeviceList();
    EXPECT_EQ (host.firstDevice().id, 0u);
    EXPECT_FALSE (host.isValidDevice (a));
}

TEST (SimulatedHidHostTest, ListCarriesPathAndAccessAndRefusesSendsToADeviceNotGranted)
{
    SimulatedHidHost host;
    host.buildDeviceList();
    auto model = std::make_shared<DeviceModel>();
    SimulatedHidHost::DeviceSetup denied;
    denied.path = "/dev/hidraw7";
    denied.access = zeq::platform::HidAccess::denied;
    denied.accessError = 13;
    denied.model = model;
    const auto named = host.plug (denied);
    // An empty setup is valid: the host makes up a path and grants access, as checked below.
    const auto unnamed = host.plug ({});

    const auto first = host.firstDevice();
    EXPECT_EQ (first.path, "/dev/hidraw7");
    EXPECT_EQ (first.access, zeq::platform::HidAccess::denied);
    EXPECT_EQ (first.accessError, 13);
    const auto second = host.nextDevice (named);
    EXPECT_EQ (second.id, unnamed);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // path is left open.
    EXPECT_EQ (second.path.rfind ("sim/hidraw", 0), 0u) << second.path;
    EXPECT_EQ (second.access, zeq::platform::HidAccess::granted);

    const std::vector<unsigned char> packet (1024, 0);
    // The refused send returns the accessError from the setup, and the packet doesn't reach the
    // model.
    EXPECT_EQ (host.sendOutputReport (named, 0, packet.data(), packet.size()), 13);
    EXPECT_TRUE (model->report().packets.empty());

    // Takes effect on the list already kept: the next lookup and the next send both see the new
    // access.
    EXPECT_TRUE (host.setAccess (named, zeq::platform::HidAccess::granted));
    EXPECT_EQ (host.firstDevice().access, zeq::platform::HidAccess::granted);
    EXPECT_EQ (host.sendOutputReport (named, 0, packet.data(), packet.size()), 0);
    EXPECT_EQ (model->report().packets.size(), 1u);
    host.releaseDeviceList();
}

TEST (SimulatedHidHostTest, ListListenerIsToldOfEveryPlugAndUnplugUntilRemoved)
{
    SimulatedHidHost host;
    host.buildDeviceList();

    std::atomic<int> told { 0 };
    // Set after buildDeviceList, so the count starts from zero. The checks below don't pump
    // messages, so the listener must have run before plug or unplug returns.
    host.setListListener ([&] { ++told; });

    const auto first = host.plug ({});
    EXPECT_EQ (told.load(), 1);
    const auto second = host.plugModel (std::make_shared<DeviceModel>());
    EXPECT_EQ (told.load(), 2);
    EXPECT_TRUE (host.unplug (first));
    EXPECT_EQ (told.load(), 3);
    EXPECT_FALSE (host.unplug (first)); // nothing changed: nobody is told
    EXPECT_EQ (told.load(), 3);

    // The listener holds a reference to `told`, which is destroyed before the host, so it is
    // removed here. The unplug that follows must then leave the count at 3.
    host.setListListener (nullptr);
    EXPECT_TRUE (host.unplug (second));
    EXPECT_EQ (told.load(), 3);
    host.releaseDeviceList();
}

// Two hosts stand for two programs on one device: the first to arm it holds it; the other lists it
// as in use and may neither arm nor send to it, until the first lets go, which the other's list
// listener hears of.
TEST (SimulatedHidHostTest, ADeviceIsHeldByOneHostAtATime)
{
    // Both hosts get this same model, and that is what makes their two entries, each with its own
    // id, one device.
    auto model = std::make_shared<DeviceModel> (0x0102);
    SimulatedHidHost first, second;
    SimulatedHidHost::DeviceSetup setup;
    setup.model = model;
    setup.path = "/dev/hidraw4";
    const auto inFirst = first.plug (setup);
    const auto inSecond = second.plug (setup);
    first.buildDeviceList();
    second.buildDeviceList();
    std::atomic<int> secondHeard { 0 };
    second.setListListener ([&] { ++secondHeard; });

    Receiver a, b;
    ASSERT_TRUE (a.arm (first, inFirst));
    EXPECT_TRUE (a.arm (first, inFirst)) << "arming again keeps the device";
    EXPECT_EQ (first.firstDevice().access, zeq::platform::HidAccess::granted);
    EXPECT_EQ (second.firstDevice().access, zeq::platform::HidAccess::inUse);
    EXPECT_FALSE (b.arm (second, inSecond));
    const auto packet = zeq::transfer::makeFinishRequest();
    EXPECT_NE (second.sendOutputReport (inSecond, 0, packet.data(), packet.size()), 0);
    EXPECT_EQ (second.outputReportCount(), 0u);

    // Earlier steps may already have called the listener, so the check is for a rise from this
    // point and not for a fixed count.
    const int heardBefore = secondHeard;
    first.disarmInput (inFirst);
    EXPECT_GT (secondHeard.load(), heardBefore) << "the other host was not told";
    EXPECT_EQ (second.firstDevice().access, zeq::platform::HidAccess::granted);
    ASSERT_TRUE (b.arm (second, inSecond));
    EXPECT_EQ (first.firstDevice().access, zeq::platform::HidAccess::inUse);
    EXPECT_FALSE (a.arm (first, inFirst));

    second.releaseDeviceList(); // releasing the list lets go too
    EXPECT_TRUE (a.arm (first, inFirst));
    second.setListListener (nullptr);
    first.releaseDeviceList();
    // Runs whatever is still queued while the hosts and receivers exist.
    pumpPending();
}

TEST (SimulatedHidHostTest, ModelRepliesArriveInTheArmedBufferOnTheMessageThread)
{
    SimulatedHidHost host;
    auto model = std::make_shared<DeviceModel> (0x0123);
    const auto device = host.plugModel (model);
    host.buildDeviceList();
    EXPECT_EQ (host.firstDevice().releaseNumber, 0x0123);

    Receiver receiver;
    ASSERT_TRUE (receiver.arm (host, device));
    const auto start = startPacket (makeUpdate ({ 1, 0, 0, 0, 0, 0, 0 }, 1));
    // Refused before it reaches the model, which is why the model reports just one packet at the
    // end of the exchange.
    EXPECT_NE (host.sendOutputReport (device, 5, start.data(), start.size()), 0); // the device has no report IDs
    EXPECT_EQ (host.sendOutputReport (device, 0, start.data(), start.size()), 0);
    // The send has returned, but the reply is delivered by a queued message, so it can't have
    // arrived before the pumping below.
    EXPECT_EQ (receiver.count, 0); // not before the message loop runs

    ASSERT_TRUE (pumpUntil ([&] { return receiver.count == 1; }));
    EXPECT_EQ (receiver.lastCode, 0xF8);
    EXPECT_EQ (receiver.lastSender, device);
    EXPECT_EQ (receiver.lastLength, 64u);
    EXPECT_TRUE (receiver.onMessageThread);
    EXPECT_EQ (model->report().packets.size(), 1u);

    // Disarmed: replies are no longer delivered.
    host.disarmInput (device);
    host.sendOutputReport (device, 0, sectionRequest (1).data(), 1024);
    pumpPending();
    EXPECT_EQ (receiver.count, 1);
}

TEST (SimulatedHidHostTest, DelayedReplyWaitsOnTheTimer)
{
    const auto start = startPacket (makeUpdate ({ 1, 0, 0, 0, 0, 0, 0 }, 1));
    // Declared outside the block so that it outlives the first host; the second host arms it again
    // with its count still at 0.
    Receiver receiver;
    {
        // A reply an hour away is held on the timer (and dropped with the host).
        SimulatedHidHost host;
        const auto device = host.plugModel (std::make_shared<DeviceModel>());
        host.buildDeviceList();
        ASSERT_TRUE (receiver.arm (host, device));
        host.setReplyDelay (std::chrono::hours (1));
        EXPECT_EQ (host.sendOutputReport (device, 0, start.data(), start.size()), 0);
        EXPECT_EQ (host.pendingEvents(), 1u);
        pumpPending();
        EXPECT_EQ (receiver.count, 0);
        // Let the timer thread settle into its wait for that reply, so the host is destroyed
        // under it (the address sanitizer build catches a wait that outlives its deadline).
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    SimulatedHidHost host;
    const auto device = host.plugModel (std::make_shared<DeviceModel>());
    host.buildDeviceList();
    ASSERT_TRUE (receiver.arm (host, device));
    host.setReplyDelay (std::chrono::milliseconds (20));
    host.sendOutputReport (device, 0, start.data(), start.size());
    ASSERT_TRUE (pumpUntil ([&] { return receiver.count == 1; }));
    EXPECT_EQ (receiver.lastCode, 0xF8);
    // The reply left the pending events when it was delivered.
    EXPECT_EQ (host.pendingEvents(), 0u);
}

TEST (SimulatedHidHostTest, ModelThatUnplugsItselfComesBackUnderANewId)
{
    FaultPlan plan;
    // The fault is tied to the request for section 1, so the start packet goes through and the
    // send after it sets off the unplug.
    plan.faults.push_back ({ { StepKind::section, 1, 0, 0 }, FaultKind::unplug, 0, std::chrono::milliseconds (20) });
    SimulatedHidHost host;
    auto model = std::make_shared<DeviceModel> (0x0100, plan);
    const auto first = host.plugModel (model);
    host.buildDeviceList();

    const auto start = startPacket (makeUpdate ({ 1, 0, 0, 0, 0, 0, 0 }, 1));
    EXPECT_EQ (host.sendOutputReport (first, 0, start.data(), start.size()), 0);
    // The send itself still succeeds, although the device is gone by the time it returns.
    EXPECT_EQ (host.sendOutputReport (first, 0, sectionRequest (1).data(), 1024), 0);
    EXPECT_FALSE (host.isValidDevice (first)); // gone at once
    EXPECT_EQ (host.deviceOf (model), 0u);

    ASSERT_TRUE (pumpUntil ([&] { return host.deviceOf (model) != 0; }));
    const auto second = host.deviceOf (model);
    // The old id stays dead, so code still holding it can't reach the returned device by accident.
    EXPECT_NE (second, first);
    EXPECT_TRUE (host.isValidDevice (second));
    // Back as a fresh device: a section request without a start is refused.
    Receiver receiver;
    ASSERT_TRUE (receiver.arm (host, second));
    // Asks for section 2 because the fault plan names section 1.
    host.sendOutputReport (second, 0, sectionRequest (2).data(), 1024);
    ASSERT_TRUE (pumpUntil ([&] { return receiver.count == 1; }));
    EXPECT_EQ (receiver.lastCode, protocol::replyError);
}

//==============================================================================
/** The packets a correct updater sends for u, in order. */
std::vector<Packet> updateStream (const Update& u)
{
    std::vector<Packet> stream { startPacket (u) };
    for (int k = 1; k <= 7; ++k)
    {
        stream.push_back (sectionRequest (k));
        for (auto& b : blocksOf (u.sections[static_cast<std::size_t> (k - 1)].data))
            stream.push_back (std::move (b));
    }
    stream.push_back (finishRequest());
    return stream;
}

/** Sends each packet and waits for its reply, as the updater does; the last reply's code, or -1
    when a reply did not come. The last reply is left waiting for the message thread a while
    first, as a busy message thread leaves it: the device must not go before it is delivered. */
int sendAndAwaitEach (SimulatedHidHost& host, HidDeviceId device, Receiver& receiver, const std::vector<Packet>& stream)
{
    for (const auto& p : stream)
    {
        const int before = receiver.count;
        if (host.sendOutputReport (device, 0, p.data(), p.size()) != 0)
            return -1;
        if (&p == &stream.back())
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        if (! pumpUntil ([&] { return receiver.count == before + 1; }))
            return -1;
    }
    return receiver.lastCode;
}

using Clock = std::chrono::steady_clock;

/** When the list changed, and whether the first appearance was still listed then. */
struct ListWatch
{
    void attach (SimulatedHidHost& h, HidDeviceId first, const std::shared_ptr<DeviceModel>& model)
    {
        h.setListListener ([this, &h, first, model] {
            const std::lock_guard<std::mutex> hold (lock);
            if (! left && ! h.isValidDevice (first))
            {
                left = Clock::now();
                repliesWhenLeft = repliesSoFar ? repliesSoFar() : -1;
            }
            if (! back && left && h.deviceOf (model) != 0)
                back = Clock::now();
        });
    }

    std::mutex lock;
    std::function<int()> repliesSoFar;
    std::optional<Clock::time_point> left, back;
    int repliesWhenLeft = -1;
};

// After the finished reply has reached the armed buffer the device leaves (no sooner than `after`
// later) and comes back (no sooner than `away` after that) as a new appearance: a new id, the same
// path, port and serial, and the model's new release number in the list (or its old one).
TEST (SimulatedHidHostTest, RestartComesBackOnTheSamePortWithTheNewRelease)
{
    struct Case
    {
        const char* name;
        std::chrono::milliseconds after, away;
        bool keepsOldRelease;
    };
    using std::chrono::milliseconds;
    for (const auto& c : { Case { "at once", milliseconds (0), milliseconds (0), false },
                           Case { "within the updater's pause", milliseconds (50), milliseconds (100), false },
                           Case { "after half a second", milliseconds (500), milliseconds (200), false },
                           Case { "keeping its old release", milliseconds (0), milliseconds (50), true } })
    {
        SCOPED_TRACE (c.name);
        SimulatedHidHost host;
        host.buildDeviceList();
        auto model = std::make_shared<DeviceModel> (0x0102, FaultPlan {},
                                                    RestartPlan { true, c.after, c.away, c.keepsOldRelease });
        SimulatedHidHost::DeviceSetup setup;
        setup.model = model;
        setup.releaseNumber = model->releaseNumber();
        setup.port = "1-2.3";
        setup.serial = "ZQ0001";
        const auto first = host.plug (setup);
        const auto firstPath = host.firstDevice().path;

        Receiver receiver;
        ASSERT_TRUE (receiver.arm (host, first));
        ListWatch watch;
        watch.repliesSoFar = [&] { return receiver.count.load(); };
        watch.attach (host, first, model);

        const auto stream = updateStream (makeUpdate ({ 3000, 0, 1024, 1, 0, 0, 5 }, 8));
        ASSERT_EQ (sendAndAwaitEach (host, first, receiver, stream), protocol::replyFinished);
        const auto finishedDelivered = receiver.lastAt;

        ASSERT_TRUE (pumpUntil ([&] { return host.deviceOf (model) != 0 && host.deviceOf (model) != first; }))
            << "the device did not come back";
        host.setListListener (nullptr);

        const auto info = host.firstDevice();
        EXPECT_NE (info.id, first);
        EXPECT_EQ (info.id, host.deviceOf (model));
        EXPECT_EQ (info.releaseNumber, c.keepsOldRelease ? 0x0102 : 0x0123);
        EXPECT_EQ (model->releaseNumber(), info.releaseNumber);
        EXPECT_EQ (info.port, "1-2.3");
        EXPECT_EQ (info.serial, "ZQ0001");
        EXPECT_EQ (info.path, firstPath);
        EXPECT_EQ (host.nextDevice (info.id).id, 0u) << "listed once";

        {
            const std::lock_guard<std::mutex> hold (watch.lock);
            EXPECT_EQ (watch.repliesWhenLeft, static_cast<int> (stream.size()))
                << "gone before the finished reply was delivered";
            ASSERT_TRUE (watch.left && watch.back);
            EXPECT_GE (*watch.left - finishedDelivered, c.after);
            EXPECT_GE (*watch.back - *watch.left, c.away);
        }
        const auto report = model->report();
        ASSERT_EQ (report.restarts.size(), 1u);
        ASSERT_TRUE (report.restarts[0].backAtMs.has_value());
        EXPECT_GE (*report.restarts[0].backAtMs - report.restarts[0].finishedAtMs, (c.after + c.away).count());

        // Back as a fresh device that takes a whole update again.
        Receiver again;
        ASSERT_TRUE (again.arm (host, info.id));
        model->setRestartPlan ({});
        EXPECT_EQ (sendAndAwaitEach (host, info.id, again, stream), protocol::replyFinished);
        host.releaseDeviceList();
    }
}

TEST (SimulatedHidHostTest, NoRestartWithoutThePlanOrAfterAFailedUpdate)
{
    const RestartPlan atOnce { true, std::chrono::milliseconds (0), std::chrono::milliseconds (0), false };
    struct Case
    {
        const char* name;
        RestartPlan restart;
        bool damaged; // a byte of section 1 changed on the way: its CRC fails at the device
    };
    for (const auto& c : { Case { "no plan", {}, false }, Case { "failed update", atOnce, true } })
    {
        SCOPED_TRACE (c.name);
        SimulatedHidHost host;
        host.buildDeviceList();
        auto model = std::make_shared<DeviceModel> (0x0102, FaultPlan {}, c.restart);
        const auto device = host.plugModel (model);
        Receiver receiver;
        ASSERT_TRUE (receiver.arm (host, device));
        auto stream = updateStream (makeUpdate ({ 3000, 0, 0, 0, 0, 0, 0 }, 9));
        if (c.damaged)
            stream[2][10] ^= 0x01;
        // The device answers the finish request finished either way.
        EXPECT_EQ (sendAndAwaitEach (host, device, receiver, stream), protocol::replyFinished);
        pumpFor (std::chrono::milliseconds (50));
        EXPECT_EQ (host.pendingEvents(), 0u);
        EXPECT_EQ (host.deviceOf (model), device);
        EXPECT_EQ (host.firstDevice().releaseNumber, 0x0102);
        EXPECT_TRUE (model->report().restarts.empty());
        EXPECT_EQ (model->report().sessions.at (0).accepted(), ! c.damaged);
        host.releaseDeviceList();
    }
}

//==============================================================================
/** The owner of a HidCtrl in the end-to-end test: keeps the last reply code. */
struct ReplyOwner : HidHandler
{
    explicit ReplyOwner (HidCtrl& c)
        : ctrl (c)
    {
    }
    void removalCallBack() override { ++removals; }
    void matchingCallBack() override { ++matchings; }
    void inputCallBack() override
    {
        lastCode = ctrl.inputData[0];
        ++replies;
    }

    HidCtrl& ctrl;
    std::atomic<int> removals { 0 }, matchings { 0 }, replies { 0 };
    int lastCode = -1;
};

TEST (SimulatedHidHostTest, WholeUpdateThroughTheDeviceControllerIsAccepted)
{
    auto host = std::make_shared<SimulatedHidHost>();
    zeq::platform::installHidHost (host);
    auto model = std::make_shared<DeviceModel> (0x0210);
    host->plugModel (model);

    {
        HidCtrl ctrl;
        ReplyOwner owner (ctrl);
        ASSERT_TRUE (ctrl.initialize (&owner, true));
        EXPECT_EQ (ctrl.connection, HidCtrl::connMatched);
        EXPECT_EQ (ctrl.version, 210);

        // Stop and wait, as the updater does: one packet, then its reply.
        const auto u = makeUpdate ({ 5000, 0, 1024, 1, 0, 2049, 64 }, 21);
        std::vector<Packet> stream { startPacket (u) };
        for (int k = 1; k <= 7; ++k)
        {
            stream.push_back (sectionRequest (k));
            for (auto& b : blocksOf (u.sections[static_cast<std::size_t> (k - 1)].data))
                stream.push_back (std::move (b));
        }
        stream.push_back (finishRequest());

        for (auto& p : stream)
        {
            const int before = owner.replies;
            ASSERT_TRUE (ctrl.setData (p.data(), p.size()));
            ASSERT_TRUE (pumpUntil ([&] { return owner.replies == before + 1; }));
        }
        EXPECT_EQ (owner.lastCode, 0xFC);
        EXPECT_EQ (ctrl.connection, HidCtrl::connSending);
        ctrl.finalize();
    }
    EXPECT_TRUE (model->report().accepted()) << model->reportJson();
    zeq::platform::installHidHost (nullptr);
}
// The device controller sees the restart as the updater will: the finished reply, the device
// leaving, and a new device on the same port whose version is the update's.
TEST (SimulatedHidHostTest, DeviceControllerSeesTheRestartedDeviceWithTheUpdatesVersion)
{
    auto host = std::make_shared<SimulatedHidHost>();
    zeq::platform::installHidHost (host);
    auto model = std::make_shared<DeviceModel> (
        0x0102, FaultPlan {},
        RestartPlan { true, std::chrono::milliseconds (0), std::chrono::milliseconds (30), false });
    SimulatedHidHost::DeviceSetup setup;
    setup.model = model;
    setup.releaseNumber = model->releaseNumber();
    setup.port = "3-1";
    host->plug (setup);

    {
        HidCtrl ctrl;
        ReplyOwner owner (ctrl);
        ASSERT_TRUE (ctrl.initialize (&owner, 1));
        EXPECT_EQ (ctrl.version, 102);
        for (const auto& p : updateStream (makeUpdate ({ 2000, 0, 0, 0, 0, 0, 1 }, 22)))
        {
            const int before = owner.replies;
            ASSERT_TRUE (ctrl.setData (p.data(), p.size()));
            ASSERT_TRUE (pumpUntil ([&] { return owner.replies == before + 1; }));
        }
        EXPECT_EQ (owner.lastCode, 0xFC);
        const int matchingsBefore = owner.matchings;
        ASSERT_TRUE (pumpUntil ([&] { return owner.removals == 1 && owner.matchings > matchingsBefore; }));
        EXPECT_EQ (ctrl.version, 123);
        EXPECT_EQ (ctrl.connection, HidCtrl::connMatched);
        ctrl.finalize();
    }
    EXPECT_TRUE (model->report().accepted()) << model->reportJson();
    zeq::platform::installHidHost (nullptr);
}
} // namespace
} // namespace zeq::testing
