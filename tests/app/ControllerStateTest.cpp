// The controller's sequences with the emulated device: OK on the language screen, device found
// and gone in each sequence, requests that must be dropped, Start pressed twice, input reports
// outside a transfer, and quitting (the quit path and a plain destruction, as on a system quit)
// while the worker waits for the device.
#include "ControllerHarness.h"

#include "HidUtil.h"

#include <future>
#include <optional>
#include <thread>

namespace zeq::apptest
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
} // namespace

using ControllerSequence = ControllerTest;

/** A session whose worker is only pretended, so that no request of its own mixes in, and which
    tells when a device callback is about to take the sequence lock. */
struct SessionWithStandInWorker : UpdateSession
{
    using UpdateSession::UpdateSession;
    bool startWorker() override { return true; }
    void deviceEventTakesLock() override { callbackAtLock = true; }
    std::atomic<bool> callbackAtLock { false };
};

TEST_F (ControllerSequence, OkDecidesByTheDeviceAtThatMoment)
{
    writeUpdate (sectionsOfLengths (smallLengths));

    // Plugged in before start.
    auto device = plugDevice ({}, 0x0123);
    createComponent();
    ASSERT_TRUE (deviceKnown());
    pressOk();
    EXPECT_EQ (component->session().sequence.load(), zeq::seqReady);
    EXPECT_EQ (component->session().currentVersion.load(), 123);
    destroyComponent();

    // Not plugged in.
    host->unplug (host->deviceOf (device));
    createComponent();
    pressOk();
    EXPECT_EQ (component->session().sequence.load(), zeq::seqNotConnected);
    EXPECT_EQ (component->session().currentVersion.load(), -1);
}

// seqLanguage: found and gone set currentVersion only; the next OK decides by the state then.
TEST_F (ControllerSequence, LanguageScreenIgnoresTheDevice)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    createComponent();

    auto device = plugDevice();
    ASSERT_TRUE (pumpUntil ([this] { return component->session().currentVersion.load() == 102; }));
    pumpPending();
    EXPECT_EQ (component->session().sequence.load(), zeq::seqLanguage);
    EXPECT_TRUE (component->languageBox->isVisible());

    host->unplug (host->deviceOf (device));
    ASSERT_TRUE (pumpUntil ([this] { return component->session().currentVersion.load() == -1; }));
    pumpPending();
    EXPECT_EQ (component->session().sequence.load(), zeq::seqLanguage);

    pressOk();
    EXPECT_EQ (component->session().sequence.load(), zeq::seqNotConnected);
}

// seqNotConnected and seqReady follow the device; a device found in seqReady rebuilds the screen
// with its version.
TEST_F (ControllerSequence, NotConnectedAndReadyFollowTheDevice)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    createComponent();
    pressOk();
    ASSERT_EQ (component->session().sequence.load(), zeq::seqNotConnected);

    auto first = plugDevice ({}, 0x0102);
    ASSERT_TRUE (pumpUntil ([this] { return component->session().sequence.load() == zeq::seqReady; }));
    EXPECT_EQ (component->session().currentVersion.load(), 102);
    EXPECT_TRUE (component->actionButton->isVisible());

    host->unplug (host->deviceOf (first));
    ASSERT_TRUE (pumpUntil ([this] { return component->session().sequence.load() == zeq::seqNotConnected; }));
    EXPECT_EQ (component->session().currentVersion.load(), -1);
    EXPECT_FALSE (component->actionButton->isVisible());

    // Two devices: losing the held one, to which nothing was sent, reports the other as found.
    first = plugDevice ({}, 0x0102);
    ASSERT_TRUE (pumpUntil ([this] { return component->session().sequence.load() == zeq::seqReady; }));
    auto second = plugDevice ({}, 0x0305);
    host->unplug (host->deviceOf (first));
    ASSERT_TRUE (pumpUntil ([this] { return component->session().currentVersion.load() == 305; }));
    pumpPending();
    EXPECT_EQ (component->session().sequence.load(), zeq::seqReady);

    EXPECT_TRUE (shownText().contains ("3.05")) << shownText();

    // Start updates the device whose versions the screen shows.
    click (*component->actionButton);
    ASSERT_TRUE (pumpUntil ([this] { return transferEnded(); }, 10000));
    EXPECT_EQ (component->session().sequence.load(), zeq::seqComplete);
    EXPECT_TRUE (second->report().accepted());
    EXPECT_TRUE (first->report().packets.empty());
}

// seqComplete and seqError are final: the device coming and going changes nothing.
TEST_F (ControllerSequence, FinalSequencesIgnoreTheDevice)
{
    for (const bool fail : { false, true })
    {
        SCOPED_TRACE (fail ? "seqError" : "seqComplete");
        writeUpdate (sectionsOfLengths (smallLengths));
        FaultPlan plan;
        if (fail)
            plan.faults.push_back ({ Step { StepKind::start }, FaultKind::wrongCode, 0xFD });
        auto device = plugDevice (plan);
        createComponent();
        const int outcome = runUpdate();
        EXPECT_EQ (outcome, fail ? zeq::seqError : zeq::seqComplete);

        host->unplug (host->deviceOf (device));
        ASSERT_TRUE (pumpUntil ([this] { return component->session().currentVersion.load() == -1; }));
        pumpPending();
        EXPECT_EQ (component->session().sequence.load(), outcome);

        device = plugDevice();
        ASSERT_TRUE (pumpUntil ([this] { return component->session().currentVersion.load() == 102; }));
        pumpPending();
        EXPECT_EQ (component->session().sequence.load(), outcome);
        EXPECT_TRUE (component->quitButton->isVisible());
        EXPECT_FALSE (component->actionButton->isVisible());

        destroyComponent();
        host->unplug (host->deviceOf (device));
    }
}

// With an invalid update file the device is never reported, requests from a device the watcher
// does report are dropped, and the action button cannot start a transfer.
TEST_F (ControllerSequence, InvalidFileDropsRequestsAndNeverStarts)
{
    auto bytes = zeq::buildUpdateImage ("123", sectionsOfLengths (smallLengths));
    bytes.pop_back();
    ASSERT_TRUE (updateFile().replaceWithData (bytes.data(), bytes.size()));

    auto device = plugDevice(); // the real device: not looked for without a valid file
    const auto other = host->plug (productZeroDevice());
    createComponent();
    ASSERT_EQ (component->session().updFileValid, 0);
    ASSERT_TRUE (deviceKnown());
    EXPECT_EQ (component->session().hidCtrl->version.load(), 102);

    pressOk();
    EXPECT_EQ (component->session().sequence.load(), zeq::seqReady);
    EXPECT_FALSE (component->actionButton->isVisible());
    EXPECT_EQ (component->quitButton->getButtonText(), "OK");

    host->unplug (other);
    ASSERT_TRUE (pumpUntil ([this] { return component->session().currentVersion.load() == -1; }));
    pumpPending();
    EXPECT_EQ (component->session().sequence.load(), zeq::seqReady) << "a request was applied";

    host->plug (productZeroDevice());
    ASSERT_TRUE (pumpUntil ([this] { return component->session().currentVersion.load() == 102; }));
    pumpPending();
    EXPECT_EQ (component->session().sequence.load(), zeq::seqReady);

    // The hidden action button, if it were clicked, only quits: no worker, nothing sent.
    click (*component->actionButton);
    pumpPending();
    EXPECT_FALSE (component->session().workerRunning());
    EXPECT_EQ (component->session().sequence.load(), zeq::seqReady);
    EXPECT_EQ (host->outputReportCount(), 0u);
    EXPECT_TRUE (device->report().packets.empty());
}

// The update-file error screen has no room for why the file cannot be used: standard error says
// it, once, with the path the program looked at (a signature's refusal: ControllerSigningTest).
TEST_F (ControllerSequence, AnUnusableUpdateFileIsExplainedOnceOnStandardError)
{
    const auto good = zeq::buildUpdateImage ("123", sectionsOfLengths (smallLengths));
    zeq::SectionTable table;
    ASSERT_GT (zeq::validateUpdateImage (good.data(), good.size(), reinterpret_cast<const unsigned char*> (zeq::upd::modelTag),
                                         nullptr, table),
               0);
    auto badCrc = good;
    badCrc[static_cast<std::size_t> (zeq::sectionDataOffset (table, 5) + table.sectionLength[4])] ^= 0x01;

    const struct { const char* name; std::optional<std::vector<std::uint8_t>> file; const char* reason; } cases[] = {
        { "no file", std::nullopt, "not found" },
        { "section 5's CRC", badCrc, "section 5: CRC does not match the data" },
        { "version 000", zeq::buildUpdateImage ("000", sectionsOfLengths (smallLengths)), "the header version is not above 000" },
        { "every section empty", zeq::buildUpdateImage ("123", {}), "every section is empty" },
        { "a valid file", good, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.file)
            ASSERT_TRUE (updateFile().replaceWithData (c.file->data(), c.file->size()));
        else
            ASSERT_TRUE (updateFile().deleteFile());

        ::testing::internal::CaptureStderr();
        createComponent();
        const auto printed = ::testing::internal::GetCapturedStderr();
        if (c.reason == nullptr)
        {
            EXPECT_EQ (printed, "");
            EXPECT_EQ (component->session().updFileValid, 1);
        }
        else
        {
            EXPECT_EQ (printed, "ZEQUpdateProgram: " + updateFile().getFullPathName().toStdString() + ": " + c.reason + "\n");
            EXPECT_EQ (component->session().updFileValid, 0);
        }
        destroyComponent();
        pumpPending();
    }
}

// Two Start clicks before the first is handled (a double click, or Return pressed twice): one
// worker, one transfer, and the second click does not end it.
TEST_F (ControllerSequence, StartTwiceStartsOneWorker)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    auto device = plugDevice();
    createComponent();
    ASSERT_TRUE (deviceKnown());
    pressOk();
    ASSERT_EQ (component->session().sequence.load(), zeq::seqReady);

    component->actionButton->triggerClick();
    component->actionButton->triggerClick();
    EXPECT_TRUE (pumpUntil ([this] { return transferEnded(); }));

    EXPECT_EQ (component->session().sequence.load(), zeq::seqComplete);
    const auto report = device->report();
    EXPECT_EQ (report.sessions.size(), 1u);
    EXPECT_TRUE (report.accepted());
}

// seqUpdating: a device found while the worker waits does not change the screen; it ends the wait
// at once with code 0. Here the wait is for a section request the device leaves unanswered, so
// code 0 declines that section and the transfer goes on (with the wait running into its 10 s
// time-out instead, the section request would fail the transfer before section 3).
// During the transfer a device gone ends the wait for a reply with code 0, and so does a device
// found after one went; a found with no removal before it is the watcher's late report of the
// device the controller already holds (its first pass took it while initialize looked), which
// must not throw the device's reply away.
TEST_F (ControllerSequence, DuringTheTransferOnlyARemovalOrAFindAfterItEndsTheWait)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    SimulatedHidHost::DeviceSetup mute; // takes every packet, answers none
    host->plug (mute);
    auto& c = createComponent<MainComponent, SessionWithStandInWorker>();
    ASSERT_TRUE (deviceKnown());
    pressOk();
    click (*c.actionButton); // Start: seqUpdating, with a stand-in for the worker
    ASSERT_EQ (c.session().sequence.load(), zeq::seqUpdating);
    auto& session = c.session();

    const zeq::transfer::Packet packet = zeq::transfer::makeFinishRequest();
    auto exchange = [&] {
        return std::async (std::launch::async, [&] { return session.replyChannel.exchange (*session.hidCtrl, packet.data(), 3000); });
    };

    auto waiting = exchange();
    pumpUntil ([&] { return session.replyChannel.packetsSent() == 1; });
    session.matchingCallBack(); // the late report of the device already held
    pumpUntil ([&] { return waiting.wait_for (std::chrono::milliseconds (0)) == std::future_status::ready; }, 200);
    EXPECT_EQ (waiting.wait_for (std::chrono::milliseconds (0)), std::future_status::timeout) << "a late find woke the wait";
    session.removalCallBack(); // gone: the wait ends with code 0
    auto reply = waiting.get();
    EXPECT_TRUE (reply.answered);
    EXPECT_EQ (reply.code, 0);

    waiting = exchange();
    pumpUntil ([&] { return session.replyChannel.packetsSent() == 2; });
    session.matchingCallBack(); // found again after the removal: the wait ends with code 0
    reply = waiting.get();
    EXPECT_TRUE (reply.answered);
    EXPECT_EQ (reply.code, 0);
}

TEST_F (ControllerSequence, InputReportOutsideTransfer)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    auto device = plugDevice();
    createComponent();
    ASSERT_TRUE (deviceKnown());
    pressOk();

    const std::vector<std::uint8_t> whole (64, 0x11), shorter (10, 0x22);
    ASSERT_TRUE (host->sendInputReport (host->deviceOf (device), whole.data(), whole.size()));
    ASSERT_TRUE (pumpUntil ([this] { return component->session().replyChannel.byte (63) == 0x11; }));
    ASSERT_TRUE (host->sendInputReport (host->deviceOf (device), shorter.data(), shorter.size()));
    ASSERT_TRUE (pumpUntil ([this] { return component->session().replyChannel.byte (0) == 0x22; }));

    for (std::size_t i = 0; i < zeq::link::ReplyChannel::replySize; ++i)
        EXPECT_EQ (component->session().replyChannel.byte (i), i < 10 ? 0x22 : i < 64 ? 0x11 : 0x00) << i;
    EXPECT_EQ (component->session().sequence.load(), zeq::seqReady);
}

//==============================================================================
// A quit that comes while the worker is sending cannot slip in between the worker's last look at
// the stop and its send: the quit takes effect only once that send is out, so no packet reaches
// the device after the worker was told to stop. Here the device holds a packet as it arrives,
// giving the quit every chance to land first.
TEST_F (ControllerSequence, AQuitDuringASendLetsNoPacketOutAfterIt)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    plugDevice();
    createComponent();
    ASSERT_TRUE (deviceKnown());
    pressOk();

    constexpr int heldPacket = 3;
    std::atomic<int> packets { 0 }, afterStop { 0 };
    std::atomic<bool> holding { false };
    host->setOutputObserver ([&] (zeq::platform::HidDeviceId, const std::uint8_t*, std::size_t) {
        if (++packets == heldPacket)
        {
            holding = true;
            const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
            while (! component->session().replyChannel.isStopped() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        if (component->session().replyChannel.isStopped())
            ++afterStop;
    });

    click (*component->actionButton); // Start
    ASSERT_TRUE (pumpUntil ([&] { return holding.load(); }));
    component->quitSequence();

    EXPECT_FALSE (component->session().workerRunning());
    EXPECT_EQ (afterStop.load(), 0) << "a packet went out after the stop took effect";
    EXPECT_EQ (packets.load(), heldPacket) << "a packet went out after the quit";
}

//==============================================================================
// Quitting while the worker waits for the device, at each kind of wait: through quitSequence (the
// quit button) and through plain destruction (a quit asked by the system, which bypasses
// quitSequence). Either returns with the worker ended (a hang would stop the suite), nothing
// more reaches the device, and after the destruction no message, input report or device
// event reaches the destroyed component.
TEST_F (ControllerSequence, QuitWhileTheWorkerWaits)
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
            SCOPED_TRACE (std::string (w.name) + (destroy ? ", destroyed" : ", quitSequence"));
            writeUpdate (sectionsOfLengths (smallLengths));
            FaultPlan plan;
            plan.faults.push_back ({ w.step, FaultKind::noReply });
            auto device = plugDevice (plan);
            createComponent();

            ASSERT_TRUE (deviceKnown());
            pressOk();
            click (*component->actionButton);
            ASSERT_TRUE (pumpUntil ([&] {
                const auto r = device->report();
                return ! r.packets.empty() && r.packets.back().fault == "noReply";
            })) << "the device never received the packet it stays silent to";

            const auto packetsBefore = device->report().packets.size();
            if (destroy)
            {
                destroyComponent();
                EXPECT_EQ (HidUtil::m_pinstance.load(), nullptr) << "the watcher still runs";

                // Late events for the destroyed component: a pending message, an input report,
                // the device leaving and coming back.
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
                component->quitSequence();
                EXPECT_FALSE (component->session().workerRunning());
                EXPECT_TRUE (pumpUntil ([this] { return component->session().sequence.load() == zeq::seqError; }));
            }

            EXPECT_EQ (device->report().packets.size(), packetsBefore)
                << "something was sent after the quit";

            destroyComponent();
            host->unplug (host->deviceOf (device));
            pumpPending();
        }
    }
}

//==============================================================================
/** A session whose worker the system refuses to start. */
struct SessionWithoutWorker : UpdateSession
{
    using UpdateSession::UpdateSession;
    bool startWorker() override { return false; }
};

// The updating screen has no button and no close control: when the worker cannot start, the
// update must end on the error screen rather than stay there for ever.
TEST_F (ControllerSequence, WorkerThatCannotStartEndsOnTheErrorScreen)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    plugDevice();
    createComponent<MainComponent, SessionWithoutWorker>();
    ASSERT_TRUE (deviceKnown());
    pressOk();
    ASSERT_EQ (component->session().sequence.load(), zeq::seqReady);

    click (*component->actionButton);
    pumpPending();
    EXPECT_EQ (component->session().sequence.load(), zeq::seqError);
    EXPECT_TRUE (component->quitButton->isVisible());
    EXPECT_FALSE (component->actionButton->isVisible());
    EXPECT_TRUE (sentPackets().empty());
}

// A device callback that decided on a request before Start was pressed must not post it after:
// the request would take the screen back from seqUpdating, or overwrite the worker's final
// request and leave the result unseen. Here the callback runs while Start holds the sequence lock,
// as when the watcher is pre-empted between reading the sequence and posting.
TEST_F (ControllerSequence, DeviceRequestDecidedBeforeStartDoesNotLandAfterIt)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    plugDevice();
    createComponent<MainComponent, SessionWithStandInWorker>();
    ASSERT_TRUE (deviceKnown());
    pressOk();
    ASSERT_EQ (component->session().sequence.load(), zeq::seqReady);

    auto& standIn = static_cast<SessionWithStandInWorker&> (component->session());
    std::thread watcher;
    {
        const std::lock_guard<std::recursive_mutex> hold (component->session().sequenceLock);
        watcher = std::thread ([this] { component->session().matchingCallBack(); });
        while (! standIn.callbackAtLock) // the callback now waits for the lock held here
            std::this_thread::yield();
        component->buttonClicked (component->actionButton); // Start
        ASSERT_EQ (component->session().sequence.load(), zeq::seqUpdating);
    }
    watcher.join();

    {
        const std::lock_guard<std::recursive_mutex> hold (component->session().sequenceLock);
        EXPECT_EQ (component->session().pendingSequence, -1);
    }
    pumpPending();
    EXPECT_EQ (component->session().sequence.load(), zeq::seqUpdating);
}

// A matching device this user may not open: after OK the not-connected screen says so and what
// fixes it, nothing is sent; once access is granted the ready screen follows.
TEST_F (ControllerSequence, DeviceTheUserMayNotOpenIsExplainedOnTheNotConnectedScreen)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    auto model = std::make_shared<DeviceModel> (0x0102, FaultPlan {});
    SimulatedHidHost::DeviceSetup setup;
    setup.releaseNumber = 0x0102;
    setup.model = model;
    setup.access = zeq::platform::HidAccess::denied;
    setup.path = "/dev/hidraw5";
    const auto device = host->plug (setup);

    createComponent();
    ASSERT_TRUE (pumpUntil ([this] { return component->session().hidCtrl->accessDenied.load(); }));
    pressOk();
    EXPECT_EQ (component->session().sequence.load(), zeq::seqNotConnected);
    // Line breaks are not glyphs: compare without spaces.
    const auto shown = shownText().removeCharacters (" ");
    EXPECT_EQ (shown, englishAccessDeniedText().removeCharacters (" ")) << shownText();
    EXPECT_TRUE (component->quitButton->isVisible());
    EXPECT_FALSE (component->actionButton->isVisible());

    host->setAccess (device, zeq::platform::HidAccess::granted);
    ASSERT_TRUE (pumpUntil ([this] { return component->session().sequence.load() == zeq::seqReady; }));
    EXPECT_TRUE (shownText().contains ("1.02")) << shownText();
    EXPECT_TRUE (sentPackets().empty());
}

// Another program holds the device (a second host standing for it has armed the same emulated
// device): after OK the screen says it is in use, nothing is sent; once that program lets go the
// ready screen follows and the update goes through.
TEST_F (ControllerSequence, ADeviceAnotherProgramHoldsIsInUseUntilItLetsGo)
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

    createComponent();
    ASSERT_TRUE (pumpUntil ([this] { return component->session().hidCtrl->deviceInUse.load(); }));
    pressOk();
    EXPECT_EQ (component->session().sequence.load(), zeq::seqNotConnected);
    const auto shown = shownText().removeCharacters (" ");
    EXPECT_TRUE (shown.contains ("isbeingusedbyanotherprogram")) << shownText();
    EXPECT_TRUE (component->quitButton->isVisible());
    EXPECT_FALSE (component->actionButton->isVisible());

    otherProgram.reset(); // the other program ends
    ASSERT_TRUE (pumpUntil ([this] { return component->session().sequence.load() == zeq::seqReady; }));
    EXPECT_TRUE (shownText().contains ("1.02")) << shownText();
    EXPECT_TRUE (sentPackets().empty());
    click (*component->actionButton); // Start
    ASSERT_TRUE (pumpUntil ([this] { return transferEnded(); }, 10000));
    EXPECT_EQ (component->session().sequence.load(), zeq::seqComplete);
    EXPECT_TRUE (model->report().accepted());
}

namespace
{
/** Waits, without running the message loop (so no screen change is applied meanwhile), until
    condition holds; false after five seconds. */
template <typename Condition>
bool holdsWithoutPumping (Condition condition)
{
    for (int i = 0; i < 5000 && ! condition(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return condition();
}
} // namespace

// With two devices attached, unplugging the one shown makes the controller take the other. Start
// pressed before the screen shows the other device must not update it: whether the device's
// request is already pending (it is applied first, never dropped) or its callback is still on its
// way, the press does nothing but show the device as it is now, which counts as a new screen for
// the press guard, so that a press right after is refused too. Only a press made while the screen
// shows the new device's versions updates it, and the first device receives nothing.
TEST_F (ControllerSequence, StartUpdatesOnlyTheDeviceWhoseVersionsTheScreenShows)
{
    for (const bool requestPending : { true, false })
    {
        SCOPED_TRACE (requestPending ? "the other device's request is pending" : "its callback is on its way");
        writeUpdate (sectionsOfLengths (smallLengths));
        auto first = plugDevice ({}, 0x0102);
        auto second = plugDevice ({}, 0x0130);
        auto& c = createComponent<MainComponent, SessionWithStandInWorker>();
        auto& standIn = static_cast<SessionWithStandInWorker&> (c.session());
        ASSERT_TRUE (deviceKnown());
        pressOk();
        ASSERT_EQ (c.session().sequence.load(), zeq::seqReady);
        ASSERT_TRUE (shownText().contains ("1.02")) << shownText();
        const auto secondId = host->deviceOf (second);

        {
            // Holding the sequence lock keeps the device callback from posting its request.
            std::optional<std::lock_guard<std::recursive_mutex>> hold;
            if (! requestPending)
                hold.emplace (c.session().sequenceLock);
            standIn.callbackAtLock = false;
            host->unplug (host->deviceOf (first));
            ASSERT_TRUE (holdsWithoutPumping ([&] { return c.session().hidCtrl->deviceState().id == secondId; }));
            if (requestPending)
                ASSERT_TRUE (holdsWithoutPumping ([&] {
                    const std::lock_guard<std::recursive_mutex> lock (c.session().sequenceLock);
                    return c.session().pendingSequence == zeq::seqReady;
                }));
            else
                ASSERT_TRUE (holdsWithoutPumping ([&] { return standIn.callbackAtLock.load(); }));

            c.buttonClicked (c.actionButton); // Start, as the toolkit hands the click on
            EXPECT_EQ (c.session().sequence.load(), zeq::seqReady);
            EXPECT_TRUE (shownText().contains ("1.30")) << shownText();
            EXPECT_NE (c.session().hidCtrl->connection.load(), HidCtrl::connSending);
        }
        pumpPending();
        EXPECT_TRUE (shownText().contains ("1.30")) << shownText();

        // Return right after the new versions appeared: the rest of a press aimed at the old ones.
        EXPECT_TRUE (c.actionButton->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        pumpPending();
        EXPECT_EQ (c.session().sequence.load(), zeq::seqReady);

        // Return once the press guard's interval has passed starts the update of the device shown.
        std::this_thread::sleep_for (std::chrono::milliseconds (juce::MouseEvent::getDoubleClickTimeout() + 50));
        EXPECT_TRUE (c.actionButton->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        pumpPending();
        EXPECT_EQ (c.session().sequence.load(), zeq::seqUpdating);
        EXPECT_EQ (c.session().hidCtrl->connection.load(), HidCtrl::connSending);
        EXPECT_EQ (c.session().hidCtrl->deviceState().id, secondId);
        EXPECT_TRUE (first->report().packets.empty());

        destroyComponent();
        host->unplug (secondId);
    }
}

// The same with the real worker: the device shown after the change is the one updated, end to end.
TEST_F (ControllerSequence, StartAfterTheOtherDeviceShowsUpdatesItAlone)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    auto first = plugDevice ({}, 0x0102);
    auto second = plugDevice ({}, 0x0130);
    createComponent();
    ASSERT_TRUE (deviceKnown());
    pressOk();
    host->unplug (host->deviceOf (first));
    ASSERT_TRUE (holdsWithoutPumping ([&] { return component->session().hidCtrl->deviceState().version == 130; }));
    component->buttonClicked (component->actionButton); // pressed while 1.02 showed
    EXPECT_FALSE (component->session().workerRunning());
    EXPECT_EQ (component->session().sequence.load(), zeq::seqReady);

    component->buttonClicked (component->actionButton); // pressed while 1.30 shows
    ASSERT_TRUE (pumpUntil ([this] { return transferEnded(); }, 10000));
    EXPECT_EQ (component->session().sequence.load(), zeq::seqComplete);
    EXPECT_TRUE (second->report().accepted());
    EXPECT_TRUE (first->report().packets.empty());
}
} // namespace zeq::apptest
