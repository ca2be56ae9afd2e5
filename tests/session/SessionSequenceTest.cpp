// The session's sequences with the emulated device: OK on the language screen, device found and
// gone in each sequence, requests that must be dropped, Start given twice or aimed at another
// device's versions, input reports outside a transfer, and quitting (stopWorker, and destroying
// the session as a system quit does) while the worker waits for the device.
#include "SessionHarness.h"

#include "HidUtil.h"

#include <future>
#include <optional>
#include <thread>

namespace zeq::sessiontest
{
namespace
{
const std::array<std::size_t, 7> smallLengths { 1, 0, 1024, 1025, 0, 0, 1 };

/** A device with the device's vendor ID and product ID 0: the one the watcher looks for while the
    update file is invalid, so that callbacks still arrive then. */
SimulatedHidHost::DeviceSetup productZeroDevice()
{
    SimulatedHidHost::DeviceSetup setup;
    setup.productID = 0;
    setup.releaseNumber = 0x0102;
    return setup;
}

/** Whether any of views shows another sequence than sequence. */
bool anyOtherSequence (const std::vector<SessionView>& views, int sequence)
{
    for (const auto& v : views)
        if (v.sequence != sequence)
            return true;
    return false;
}

/** Waits, without running the message loop (so no owner's turn applies a request meanwhile),
    until condition holds; false after five seconds. */
template <typename Condition>
bool holdsWithoutPumping (Condition condition)
{
    for (int i = 0; i < 5000 && ! condition(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return condition();
}
} // namespace

using SessionSequence = SessionTest;

/** A session whose worker is only pretended, so that no request of its own mixes in, and which
    tells when a device callback is about to take the sequence lock. */
struct SessionWithStandInWorker : UpdateSession
{
    using UpdateSession::UpdateSession;
    bool startWorker() override { return true; }
    void deviceEventTakesLock() override { callbackAtLock = true; }
    std::atomic<bool> callbackAtLock { false };
};

/** A session whose worker the system refuses to start. */
struct SessionWithoutWorker : UpdateSession
{
    using UpdateSession::UpdateSession;
    bool startWorker() override { return false; }
};

TEST_F (SessionSequence, OkDecidesByTheDeviceAtThatMoment)
{
    writeUpdate (sectionsOfLengths (smallLengths));

    // Plugged in before the session opens.
    auto device = plugDevice ({}, 0x0123);
    createSession();
    ASSERT_TRUE (deviceKnown());
    proceed();
    EXPECT_EQ (shown().sequence, zeq::seqReady);
    EXPECT_EQ (shown().deviceVersion, 123);
    EXPECT_EQ (shown().device.id, host->deviceOf (device));
    ASSERT_FALSE (owner.views.empty());
    EXPECT_EQ (owner.views.back(), shown()) << "the owner was not given the view that shows";
    destroySession();

    // Not plugged in.
    host->unplug (host->deviceOf (device));
    createSession();
    proceed();
    EXPECT_EQ (shown().sequence, zeq::seqNotConnected);
    EXPECT_EQ (shown().deviceVersion, -1);
    EXPECT_EQ (shown().device.id, 0u);
}

// seqLanguage: found and gone set currentVersion only; the next OK decides by the state then.
TEST_F (SessionSequence, LanguageScreenIgnoresTheDevice)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    createSession();

    auto device = plugDevice();
    ASSERT_TRUE (pumpUntil ([this] { return session->currentVersion.load() == 102; }));
    pumpPending();
    EXPECT_EQ (shown().sequence, zeq::seqLanguage);

    host->unplug (host->deviceOf (device));
    ASSERT_TRUE (pumpUntil ([this] { return session->currentVersion.load() == -1; }));
    pumpPending();
    EXPECT_EQ (shown().sequence, zeq::seqLanguage);
    EXPECT_FALSE (anyOtherSequence (owner.views, zeq::seqLanguage)) << "a request was applied on the language screen";

    proceed();
    EXPECT_EQ (shown().sequence, zeq::seqNotConnected);
}

// seqNotConnected and seqReady follow the device; a device found in seqReady gives a view with its
// version.
TEST_F (SessionSequence, NotConnectedAndReadyFollowTheDevice)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    createSession();
    proceed();
    ASSERT_EQ (shown().sequence, zeq::seqNotConnected);

    auto first = plugDevice ({}, 0x0102);
    ASSERT_TRUE (pumpUntil ([this] { return shown().sequence == zeq::seqReady; }));
    EXPECT_EQ (shown().deviceVersion, 102);
    EXPECT_EQ (shown().device.id, host->deviceOf (first));

    host->unplug (host->deviceOf (first));
    ASSERT_TRUE (pumpUntil ([this] { return shown().sequence == zeq::seqNotConnected; }));
    EXPECT_EQ (shown().deviceVersion, -1);
    EXPECT_EQ (shown().device.id, 0u);

    // Two devices: losing the held one, to which nothing was sent, reports the other as found.
    first = plugDevice ({}, 0x0102);
    ASSERT_TRUE (pumpUntil ([this] { return shown().sequence == zeq::seqReady; }));
    auto second = plugDevice ({}, 0x0305);
    host->unplug (host->deviceOf (first));
    ASSERT_TRUE (pumpUntil ([this] { return session->currentVersion.load() == 305; }));
    pumpPending();
    EXPECT_EQ (shown().sequence, zeq::seqReady);
    EXPECT_EQ (shown().deviceVersion, 305);
    EXPECT_EQ (shown().device.id, host->deviceOf (second));

    // Start updates the device whose versions the view shows.
    EXPECT_TRUE (session->start());
    ASSERT_TRUE (pumpUntil ([this] { return transferEnded(); }, 10000));
    EXPECT_EQ (shown().sequence, zeq::seqComplete);
    EXPECT_TRUE (second->report().accepted());
    EXPECT_TRUE (first->report().packets.empty());
}

// seqComplete and seqError are final: the device coming and going changes nothing.
TEST_F (SessionSequence, FinalSequencesIgnoreTheDevice)
{
    for (const bool fail : { false, true })
    {
        SCOPED_TRACE (fail ? "seqError" : "seqComplete");
        writeUpdate (sectionsOfLengths (smallLengths));
        FaultPlan plan;
        if (fail)
            plan.faults.push_back ({ Step { StepKind::start }, FaultKind::wrongCode, 0xFD });
        auto device = plugDevice (plan);
        createSession();
        const int outcome = runUpdate();
        EXPECT_EQ (outcome, fail ? zeq::seqError : zeq::seqComplete);

        host->unplug (host->deviceOf (device));
        ASSERT_TRUE (pumpUntil ([this] { return session->currentVersion.load() == -1; }));
        pumpPending();
        EXPECT_EQ (shown().sequence, outcome);

        device = plugDevice();
        ASSERT_TRUE (pumpUntil ([this] { return session->currentVersion.load() == 102; }));
        pumpPending();
        EXPECT_EQ (shown().sequence, outcome);
        EXPECT_FALSE (session->start()) << "Start on a final screen";

        destroySession();
        host->unplug (host->deviceOf (device));
    }
}

// With an invalid update file the device is never reported, requests from a device the watcher
// does report are dropped, and Start cannot start a transfer.
TEST_F (SessionSequence, InvalidFileDropsRequestsAndNeverStarts)
{
    auto bytes = zeq::buildUpdateImage ("123", sectionsOfLengths (smallLengths));
    bytes.pop_back();
    writeUpdateBytes (bytes);

    auto device = plugDevice(); // the real device: not looked for without a valid file
    const auto other = host->plug (productZeroDevice());
    createSession();
    ASSERT_EQ (session->updFileValid, 0);
    EXPECT_FALSE (shown().fileValid);
    ASSERT_TRUE (deviceKnown());
    EXPECT_EQ (session->hidCtrl->version.load(), 102);

    proceed();
    EXPECT_EQ (shown().sequence, zeq::seqReady);
    EXPECT_FALSE (shown().fileValid);

    host->unplug (other);
    ASSERT_TRUE (pumpUntil ([this] { return session->currentVersion.load() == -1; }));
    pumpPending();
    EXPECT_EQ (shown().sequence, zeq::seqReady) << "a request was applied";

    host->plug (productZeroDevice());
    ASSERT_TRUE (pumpUntil ([this] { return session->currentVersion.load() == 102; }));
    pumpPending();
    EXPECT_EQ (shown().sequence, zeq::seqReady);

    // Start starts nothing: no worker, nothing sent.
    EXPECT_FALSE (session->start());
    pumpPending();
    EXPECT_FALSE (session->workerStarted());
    EXPECT_EQ (shown().sequence, zeq::seqReady);
    EXPECT_EQ (host->outputReportCount(), 0u);
    EXPECT_TRUE (device->report().packets.empty());
}

// An update file that cannot be used is refused with its reason, in the words the window prints
// and zequpd reports (a signature's refusal: SessionSigningTest; a FIFO's: the FIFO tests).
TEST_F (SessionSequence, AnUnusableUpdateFileIsRefusedWithItsReason)
{
    const auto good = zeq::buildUpdateImage ("123", sectionsOfLengths (smallLengths));
    zeq::SectionTable table;
    ASSERT_GT (zeq::validateUpdateImage (good.data(), good.size(),
                                         reinterpret_cast<const unsigned char*> (zeq::upd::modelTag), nullptr, table),
               0);
    auto badCrc = good;
    badCrc[static_cast<std::size_t> (zeq::sectionDataOffset (table, 5) + table.sectionLength[4])] ^= 0x01;

    const struct
    {
        const char* name;
        std::optional<std::vector<std::uint8_t>> file;
        const char* reason;
    } cases[] = {
        { "no file", std::nullopt, "not found" },
        { "section 5's CRC", badCrc, "section 5: CRC does not match the data" },
        { "version 000", zeq::buildUpdateImage ("000", sectionsOfLengths (smallLengths)),
          "the header version is not above 000" },
        { "every section empty", zeq::buildUpdateImage ("123", {}), "every section is empty" },
        { "a valid file", good, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.file)
            writeUpdateBytes (*c.file);
        else
            ASSERT_TRUE (updateFile().deleteFile());

        createSession();
        if (c.reason == nullptr)
        {
            EXPECT_EQ (refusal, "");
            EXPECT_EQ (session->updFileValid, 1);
            EXPECT_TRUE (shown().fileValid);
            EXPECT_EQ (shown().updateVersion, 123);
        }
        else
        {
            EXPECT_EQ (refusal, updateFilePath() + ": " + c.reason);
            EXPECT_EQ (session->updFileValid, 0);
            EXPECT_FALSE (shown().fileValid);
            EXPECT_EQ (shown().updateVersion, -1);
            EXPECT_TRUE (session->updFileBytes.empty());
        }
        destroySession();
        pumpPending();
    }
}

// Start given twice (the second before the first has had any effect on the device): one worker,
// one transfer, and the second Start changes nothing.
TEST_F (SessionSequence, StartTwiceStartsOneWorker)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    auto device = plugDevice();
    createSession();
    ASSERT_TRUE (deviceKnown());
    proceed();
    ASSERT_EQ (shown().sequence, zeq::seqReady);

    EXPECT_TRUE (session->start());
    EXPECT_FALSE (session->start()) << "a second worker";
    EXPECT_EQ (shown().sequence, zeq::seqUpdating);
    EXPECT_TRUE (pumpUntil ([this] { return transferEnded(); }));
    EXPECT_FALSE (session->start()) << "Start after the end";

    EXPECT_EQ (shown().sequence, zeq::seqComplete);
    const auto report = device->report();
    EXPECT_EQ (report.sessions.size(), 1u);
    EXPECT_TRUE (report.accepted());
}

// seqUpdating: a device found while the worker waits does not change the sequence; it ends the
// wait at once with code 0. Here the wait is for a section request the device leaves unanswered,
// so code 0 declines that section and the transfer goes on (with the wait running into its 10 s
// time-out instead, the section request would fail the transfer before section 3).
// During the transfer a device gone ends the wait for a reply with code 0, and so does a device
// found after one went; a found with no removal before it is the watcher's late report of the
// device the controller already holds (its first pass took it while initialize looked), which
// must not throw the device's reply away.
TEST_F (SessionSequence, DuringTheTransferOnlyARemovalOrAFindAfterItEndsTheWait)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    SimulatedHidHost::DeviceSetup mute; // takes every packet, answers none
    host->plug (mute);
    auto& s = createSession<SessionWithStandInWorker>();
    ASSERT_TRUE (deviceKnown());
    proceed();
    ASSERT_TRUE (s.start()); // seqUpdating, with a stand-in for the worker
    ASSERT_EQ (shown().sequence, zeq::seqUpdating);

    const zeq::transfer::Packet packet = zeq::transfer::makeFinishRequest();
    auto exchange = [&] {
        return std::async (std::launch::async,
                           [&] { return s.replyChannel.exchange (*s.hidCtrl, packet.data(), 3000); });
    };

    auto waiting = exchange();
    pumpUntil ([&] { return s.replyChannel.packetsSent() == 1; });
    s.matchingCallBack(); // the late report of the device already held
    pumpUntil ([&] { return waiting.wait_for (std::chrono::milliseconds (0)) == std::future_status::ready; }, 200);
    EXPECT_EQ (waiting.wait_for (std::chrono::milliseconds (0)), std::future_status::timeout)
        << "a late find woke the wait";
    s.removalCallBack(); // gone: the wait ends with code 0
    auto reply = waiting.get();
    EXPECT_TRUE (reply.answered);
    EXPECT_EQ (reply.code, 0);

    waiting = exchange();
    pumpUntil ([&] { return s.replyChannel.packetsSent() == 2; });
    s.matchingCallBack(); // found again after the removal: the wait ends with code 0
    reply = waiting.get();
    EXPECT_TRUE (reply.answered);
    EXPECT_EQ (reply.code, 0);
    pumpPending();
    EXPECT_EQ (shown().sequence, zeq::seqUpdating);
}

TEST_F (SessionSequence, InputReportOutsideTransfer)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    auto device = plugDevice();
    createSession();
    ASSERT_TRUE (deviceKnown());
    proceed();

    const std::vector<std::uint8_t> whole (64, 0x11), shorter (10, 0x22);
    ASSERT_TRUE (host->sendInputReport (host->deviceOf (device), whole.data(), whole.size()));
    ASSERT_TRUE (pumpUntil ([this] { return session->replyChannel.byte (63) == 0x11; }));
    ASSERT_TRUE (host->sendInputReport (host->deviceOf (device), shorter.data(), shorter.size()));
    ASSERT_TRUE (pumpUntil ([this] { return session->replyChannel.byte (0) == 0x22; }));

    for (std::size_t i = 0; i < zeq::link::ReplyChannel::replySize; ++i)
        EXPECT_EQ (session->replyChannel.byte (i), i < 10 ? 0x22 : i < 64 ? 0x11 : 0x00) << i;
    EXPECT_EQ (shown().sequence, zeq::seqReady);
}

//==============================================================================
// A stop that comes while the worker is sending cannot slip in between the worker's last look at
// the stop and its send: the stop takes effect only once that send is out, so no packet reaches
// the device after the worker was told to stop. Here the device holds a packet as it arrives,
// giving the stop every chance to land first.
TEST_F (SessionSequence, AStopDuringASendLetsNoPacketOutAfterIt)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    plugDevice();
    createSession();
    ASSERT_TRUE (deviceKnown());
    proceed();

    constexpr int heldPacket = 3;
    std::atomic<int> packets { 0 }, afterStop { 0 };
    std::atomic<bool> holding { false };
    auto* s = session.get();
    host->setOutputObserver ([&, s] (zeq::platform::HidDeviceId, const std::uint8_t*, std::size_t) {
        if (++packets == heldPacket)
        {
            holding = true;
            const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
            while (! s->replyChannel.isStopped() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        if (s->replyChannel.isStopped())
            ++afterStop;
    });

    ASSERT_TRUE (session->start());
    ASSERT_TRUE (pumpUntil ([&] { return holding.load(); }));
    session->stopWorker();

    EXPECT_FALSE (session->workerRunning());
    EXPECT_EQ (afterStop.load(), 0) << "a packet went out after the stop took effect";
    EXPECT_EQ (packets.load(), heldPacket) << "a packet went out after the stop";
}

//==============================================================================
// Quitting while the worker waits for the device, at each kind of wait: through stopWorker (the
// window's quit) and through destroying the session (a quit asked by the system, which destroys
// the window and its session without the quit). Either returns with the worker ended (a hang would
// stop the suite), nothing more reaches the device, and after the destruction no input report or
// device event reaches the destroyed session or its owner (TearDown counts late calls).
TEST_F (SessionSequence, QuitWhileTheWorkerWaits)
{
    struct Wait
    {
        const char* name;
        Step step;
    };
    const Wait waits[] = {
        { "start packet", Step { StepKind::start } },
        { "section request", Step { StepKind::section, 2 } },
        { "data block", Step { StepKind::block, 4, 1 } },
        { "finish request", Step { StepKind::finish } },
    };

    for (const bool destroy : { false, true })
    {
        for (const auto& w : waits)
        {
            SCOPED_TRACE (std::string (w.name) + (destroy ? ", destroyed" : ", stopWorker"));
            writeUpdate (sectionsOfLengths (smallLengths));
            FaultPlan plan;
            plan.faults.push_back ({ w.step, FaultKind::noReply });
            auto device = plugDevice (plan);
            createSession();

            ASSERT_TRUE (deviceKnown());
            proceed();
            ASSERT_TRUE (session->start());
            ASSERT_TRUE (pumpUntil ([&] {
                const auto r = device->report();
                return ! r.packets.empty() && r.packets.back().fault == "noReply";
            })) << "the device never received the packet it stays silent to";

            const auto packetsBefore = device->report().packets.size();
            if (destroy)
            {
                destroySession();
                EXPECT_EQ (HidUtil::m_pinstance.load(), nullptr) << "the watcher still runs";

                // Late events for the destroyed session: a pending message, an input report, the
                // device leaving and coming back.
                host->sendInputReport (host->deviceOf (device), std::vector<std::uint8_t> (64, 0xF8).data(), 64);
                pumpPending();
                host->unplug (host->deviceOf (device));
                auto again = plugDevice();
                pumpPending();
                host->unplug (host->deviceOf (again));
                pumpPending();
            }
            else
            {
                session->stopWorker();
                EXPECT_FALSE (session->workerRunning());
                EXPECT_TRUE (pumpUntil ([this] { return shown().sequence == zeq::seqError; }));
            }

            EXPECT_EQ (device->report().packets.size(), packetsBefore) << "something was sent after the quit";

            destroySession();
            host->unplug (host->deviceOf (device));
            pumpPending();
        }
    }
}

//==============================================================================
// The updating screen has no button and no close control: when the worker cannot start, the
// update must end on the error screen rather than stay there for ever.
TEST_F (SessionSequence, WorkerThatCannotStartEndsOnTheErrorScreen)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    plugDevice();
    createSession<SessionWithoutWorker>();
    ASSERT_TRUE (deviceKnown());
    proceed();
    ASSERT_EQ (shown().sequence, zeq::seqReady);

    EXPECT_TRUE (session->start());
    pumpPending();
    EXPECT_EQ (shown().sequence, zeq::seqError);
    EXPECT_TRUE (session->workerEnded());
    EXPECT_FALSE (session->workerRunning());
    ASSERT_GE (owner.views.size(), 2u);
    EXPECT_EQ (owner.views[owner.views.size() - 2].sequence, zeq::seqUpdating);
    EXPECT_EQ (owner.views.back().sequence, zeq::seqError);
    EXPECT_TRUE (sentPackets().empty());
}

// A device callback that decided on a request before Start must not post it after: the request
// would take the sequence back from seqUpdating, or overwrite the worker's final request and
// leave the result unseen. Here the callback runs while Start holds the sequence lock, as when the
// watcher is pre-empted between reading the sequence and posting.
TEST_F (SessionSequence, DeviceRequestDecidedBeforeStartDoesNotLandAfterIt)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    plugDevice();
    auto& standIn = createSession<SessionWithStandInWorker>();
    ASSERT_TRUE (deviceKnown());
    proceed();
    ASSERT_EQ (shown().sequence, zeq::seqReady);

    std::thread watcher;
    {
        const std::lock_guard<std::recursive_mutex> hold (standIn.sequenceLock);
        watcher = std::thread ([&standIn] { standIn.matchingCallBack(); });
        while (! standIn.callbackAtLock) // the callback now waits for the lock held here
            std::this_thread::yield();
        EXPECT_TRUE (standIn.start());
        ASSERT_EQ (shown().sequence, zeq::seqUpdating);
    }
    watcher.join();

    {
        const std::lock_guard<std::recursive_mutex> hold (standIn.sequenceLock);
        EXPECT_EQ (standIn.pendingSequence, -1);
    }
    pumpPending();
    EXPECT_EQ (shown().sequence, zeq::seqUpdating);
}

// A matching device this user may not open: after OK the not-connected view says so (its
// absence), the owner is told its node once, nothing is sent; once access is granted the ready
// view follows.
TEST_F (SessionSequence, DeviceTheUserMayNotOpenShowsOnTheNotConnectedScreen)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    auto model = std::make_shared<DeviceModel> (0x0102, FaultPlan {});
    SimulatedHidHost::DeviceSetup setup;
    setup.releaseNumber = 0x0102;
    setup.model = model;
    setup.access = zeq::platform::HidAccess::denied;
    setup.path = "/dev/hidraw5";
    const auto device = host->plug (setup);

    createSession();
    ASSERT_TRUE (pumpUntil ([this] { return session->hidCtrl->accessDenied.load(); }));
    proceed();
    EXPECT_EQ (shown().sequence, zeq::seqNotConnected);
    EXPECT_EQ (shown().absence, zeq::DeviceAbsence::accessDenied);
    EXPECT_EQ (zeq::screenFor (shown().state()), zeq::Screen::noAccess);
    EXPECT_EQ (session->takeDeniedDevice(), "/dev/hidraw5");
    EXPECT_EQ (session->takeDeniedDevice(), "") << "told twice";
    EXPECT_FALSE (session->start());

    host->setAccess (device, zeq::platform::HidAccess::granted);
    ASSERT_TRUE (pumpUntil ([this] { return shown().sequence == zeq::seqReady; }));
    EXPECT_EQ (shown().deviceVersion, 102);
    EXPECT_EQ (shown().absence, zeq::DeviceAbsence::notAttached);
    EXPECT_TRUE (sentPackets().empty());
}

// Another program holds the device (a second host standing for it has armed the same emulated
// device): after OK the view says it is in use, nothing is sent; once that program lets go the
// ready view follows and the update goes through.
TEST_F (SessionSequence, ADeviceAnotherProgramHoldsIsInUseUntilItLetsGo)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    auto model = std::make_shared<DeviceModel> (0x0102, FaultPlan {});
    SimulatedHidHost::DeviceSetup setup;
    setup.releaseNumber = 0x0102;
    setup.model = model;
    setup.path = "/dev/hidraw6";
    host->plug (setup);

    auto otherProgram = SimulatedHidHost::anotherProgramHolding (setup);
    ASSERT_NE (otherProgram, nullptr);

    createSession();
    ASSERT_TRUE (pumpUntil ([this] { return session->hidCtrl->deviceInUse.load(); }));
    proceed();
    EXPECT_EQ (shown().sequence, zeq::seqNotConnected);
    EXPECT_EQ (shown().absence, zeq::DeviceAbsence::inUse);
    EXPECT_EQ (zeq::screenFor (shown().state()), zeq::Screen::inUse);
    EXPECT_EQ (session->takeDeniedDevice(), "/dev/hidraw6");
    EXPECT_FALSE (session->start());

    otherProgram.reset(); // the other program ends
    ASSERT_TRUE (pumpUntil ([this] { return shown().sequence == zeq::seqReady; }));
    EXPECT_EQ (shown().deviceVersion, 102);
    EXPECT_TRUE (sentPackets().empty());
    EXPECT_TRUE (session->start());
    ASSERT_TRUE (pumpUntil ([this] { return transferEnded(); }, 10000));
    EXPECT_EQ (shown().sequence, zeq::seqComplete);
    EXPECT_TRUE (model->report().accepted());
}

// With two devices attached, unplugging the one shown makes the controller take the other. Start
// given before the view shows the other device must not update it: whether the device's request is
// already pending (it is applied first, never dropped) or its callback is still on its way, Start
// returns false and starts nothing, and the owner is given the view of the device as it is now.
// Only a Start given while the view shows the new device's versions updates it, and the first
// device receives nothing. (That the screen takes such a view as a new one for the press guard is
// the screen's: KeyboardTest.)
TEST_F (SessionSequence, StartUpdatesOnlyTheDeviceWhoseVersionsTheViewShows)
{
    for (const bool requestPending : { true, false })
    {
        SCOPED_TRACE (requestPending ? "the other device's request is pending" : "its callback is on its way");
        writeUpdate (sectionsOfLengths (smallLengths));
        auto first = plugDevice ({}, 0x0102);
        auto second = plugDevice ({}, 0x0130);
        auto& standIn = createSession<SessionWithStandInWorker>();
        ASSERT_TRUE (deviceKnown());
        proceed();
        ASSERT_EQ (shown().sequence, zeq::seqReady);
        ASSERT_EQ (shown().deviceVersion, 102);
        const auto firstId = host->deviceOf (first);
        const auto secondId = host->deviceOf (second);
        ASSERT_EQ (shown().device.id, firstId);

        {
            // Holding the sequence lock keeps the device callback from posting its request.
            std::optional<std::lock_guard<std::recursive_mutex>> hold;
            if (! requestPending)
                hold.emplace (standIn.sequenceLock);
            standIn.callbackAtLock = false;
            host->unplug (firstId);
            ASSERT_TRUE (holdsWithoutPumping ([&] { return standIn.hidCtrl->deviceState().id == secondId; }));
            if (requestPending)
                ASSERT_TRUE (holdsWithoutPumping ([&] {
                    const std::lock_guard<std::recursive_mutex> lock (standIn.sequenceLock);
                    return standIn.pendingSequence == zeq::seqReady;
                }));
            else
                ASSERT_TRUE (holdsWithoutPumping ([&] { return standIn.callbackAtLock.load(); }));

            const auto viewsBefore = owner.views.size();
            EXPECT_FALSE (standIn.start()) << "Start aimed at 1.02 started an update";
            EXPECT_EQ (shown().sequence, zeq::seqReady);
            EXPECT_EQ (shown().deviceVersion, 130);
            EXPECT_EQ (shown().device.id, secondId);
            ASSERT_GT (owner.views.size(), viewsBefore) << "the owner was not shown the device as it is";
            EXPECT_EQ (owner.views.back(), shown());
            EXPECT_NE (standIn.hidCtrl->connection.load(), HidCtrl::connSending);
        }
        pumpPending();
        EXPECT_EQ (shown().deviceVersion, 130);

        // Start while the view shows the new device's versions updates it.
        EXPECT_TRUE (standIn.start());
        EXPECT_EQ (shown().sequence, zeq::seqUpdating);
        EXPECT_EQ (standIn.hidCtrl->connection.load(), HidCtrl::connSending);
        EXPECT_EQ (standIn.hidCtrl->deviceState().id, secondId);
        EXPECT_TRUE (first->report().packets.empty());

        destroySession();
        host->unplug (secondId);
    }
}

// The same with the real worker: the device shown after the change is the one updated, end to end.
TEST_F (SessionSequence, StartAfterTheOtherDeviceShowsUpdatesItAlone)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    auto first = plugDevice ({}, 0x0102);
    auto second = plugDevice ({}, 0x0130);
    createSession();
    ASSERT_TRUE (deviceKnown());
    proceed();
    host->unplug (host->deviceOf (first));
    ASSERT_TRUE (holdsWithoutPumping ([&] { return session->hidCtrl->deviceState().version == 130; }));
    EXPECT_FALSE (session->start()); // given while 1.02 showed
    EXPECT_FALSE (session->workerStarted());
    EXPECT_EQ (shown().sequence, zeq::seqReady);
    EXPECT_EQ (shown().deviceVersion, 130);

    EXPECT_TRUE (session->start()); // given while 1.30 shows
    ASSERT_TRUE (pumpUntil ([this] { return transferEnded(); }, 10000));
    EXPECT_EQ (shown().sequence, zeq::seqComplete);
    EXPECT_TRUE (second->report().accepted());
    EXPECT_TRUE (first->report().packets.empty());
}
} // namespace zeq::sessiontest
