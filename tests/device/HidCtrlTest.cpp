// The device controller over the simulated host: its connection table, the fields the owner reads
// inside each callback, removal while sending, a refused start and the end of callbacks.
#include "DeviceTestSupport.h"
#include "HidCtrl.h"
#include "HidUtil.h"

#include <functional>
#include <mutex>
#include <vector>

namespace zeq::testing
{
namespace
{
/** The owner: records each callback with the controller's fields as they were inside it. */
struct Owner : HidHandler
{
    struct Event
    {
        char kind; // 'r' removal, 'm' matching, 'i' input
        int connection, version, inputLength;
        unsigned char firstByte;
        bool onMessageThread;
    };

    explicit Owner (HidCtrl& c)
        : ctrl (c)
    {
    }

    void removalCallBack() override { record ('r'); }
    void matchingCallBack() override { record ('m'); }
    void inputCallBack() override { record ('i'); }

    void record (char kind)
    {
        unsigned char copy[256];
        const int length = ctrl.copyInputData (copy, sizeof copy);
        const std::lock_guard<std::mutex> hold (lock);
        events.push_back (
            { kind, ctrl.connection, ctrl.version, length, copy[0], RecordingHandler::onMessageThread() });
    }

    std::vector<Event> snapshot()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return events;
    }

    std::size_t count()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return events.size();
    }

    HidCtrl& ctrl;
    std::mutex lock;
    std::vector<Event> events;
};

using HidCtrlTest = SimulatedHostTest;
const unsigned char packet[1024] = { 0xF0 };

TEST_F (HidCtrlTest, DeviceBeforeInitializeIsKnownWhenItReturns)
{
    plugDevice (0x0123);
    HidCtrl ctrl;
    Owner owner (ctrl);
    ASSERT_TRUE (ctrl.initialize (&owner, true));
    EXPECT_EQ (ctrl.connection, HidCtrl::connMatched);
    EXPECT_EQ (ctrl.version, 123);
    EXPECT_EQ (ctrl.inputLength, 0);
    // The watcher's first pass may or may not have reported it too; if it did, as a match.
    pumpPending();
    for (const auto& e : owner.snapshot())
        EXPECT_EQ (e.kind, 'm');

    EXPECT_TRUE (ctrl.setData (packet, sizeof packet));
    EXPECT_EQ (ctrl.connection, HidCtrl::connSending);
    EXPECT_TRUE (ctrl.setData (packet, sizeof packet));
    EXPECT_EQ (ctrl.connection, HidCtrl::connSending);
    EXPECT_EQ (host->outputReportCount(), 2u);
    ctrl.finalize();
}

TEST_F (HidCtrlTest, SetDataWithoutDeviceSendsNothing)
{
    HidCtrl ctrl;
    Owner owner (ctrl);
    ASSERT_TRUE (ctrl.initialize (&owner, true));
    EXPECT_EQ (ctrl.connection, HidCtrl::connNone);
    EXPECT_FALSE (ctrl.setData (packet, sizeof packet));
    EXPECT_EQ (ctrl.connection, HidCtrl::connNone);
    EXPECT_EQ (host->outputReportCount(), 0u);
    ctrl.finalize();
}

/** Removal of the held device while a second matching device is present. */
struct SecondDeviceCase
{
    const char* name;
    bool sentBefore;
    std::vector<char> expectedKinds;
};

void PrintTo (const SecondDeviceCase& c, std::ostream* os)
{
    *os << c.name;
}

class HidCtrlSecondDeviceTest : public SimulatedHostTest, public ::testing::WithParamInterface<SecondDeviceCase>
{
};

TEST_P (HidCtrlSecondDeviceTest, RemovalIsReportedByWhetherDataWentOut)
{
    const auto& c = GetParam();
    const auto first = plugDevice (0x0110);
    plugDevice (0x0220);

    HidCtrl ctrl;
    Owner owner (ctrl);
    ASSERT_TRUE (ctrl.initialize (&owner, true));
    ASSERT_EQ (ctrl.version, 110);
    pumpPending();
    const auto before = owner.count();
    if (c.sentBefore)
    {
        ASSERT_TRUE (ctrl.setData (packet, sizeof packet));
    }

    host->unplug (first);
    ASSERT_TRUE (pumpUntil ([&] { return owner.count() == before + c.expectedKinds.size(); }));
    pumpPending();

    const auto events = owner.snapshot();
    ASSERT_EQ (events.size(), before + c.expectedKinds.size());
    for (std::size_t i = 0; i < c.expectedKinds.size(); ++i)
    {
        const auto& e = events[before + i];
        EXPECT_EQ (e.kind, c.expectedKinds[i]);
        EXPECT_FALSE (e.onMessageThread);
        if (e.kind == 'r')
        {
            EXPECT_EQ (e.connection, HidCtrl::connNone);
            EXPECT_EQ (e.version, 0);
            EXPECT_EQ (e.inputLength, 0);
        }
        else
        {
            EXPECT_EQ (e.connection, HidCtrl::connMatched);
            EXPECT_EQ (e.version, 220);
        }
    }
    EXPECT_EQ (ctrl.connection, HidCtrl::connMatched);
    ctrl.finalize();
}

INSTANTIATE_TEST_SUITE_P (
    HidCtrl, HidCtrlSecondDeviceTest,
    ::testing::Values (
        // Data went to the device that left: a removal, and the second device only by the watcher.
        SecondDeviceCase { "AfterSending", true, { 'r', 'm' } },
        // Nothing sent: the controller takes the second device at once and reports it as a match.
        SecondDeviceCase { "WithoutSending", false, { 'm' } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (HidCtrlTest, RemovalWithoutDeviceIsPassedOnAgain)
{
    HidCtrl ctrl;
    Owner owner (ctrl);
    ASSERT_TRUE (ctrl.initialize (&owner, true));
    ctrl.removalCallBack();
    ctrl.removalCallBack();
    const auto events = owner.snapshot();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[1].kind, 'r');
    EXPECT_EQ (events[1].connection, HidCtrl::connNone);
    ctrl.finalize();
}

TEST_F (HidCtrlTest, InputReportIsCopiedBeforeTheOwnerRunsOnTheMessageThread)
{
    const auto device = plugDevice();
    HidCtrl ctrl;
    Owner owner (ctrl);
    ASSERT_TRUE (ctrl.initialize (&owner, true));
    pumpPending();
    const auto before = owner.count();

    std::uint8_t report[64];
    for (int i = 0; i < 64; ++i)
        report[i] = static_cast<std::uint8_t> (0xC0 + i);
    host->sendInputReport (device, report, sizeof report);
    ASSERT_TRUE (pumpUntil ([&] { return owner.count() == before + 1; }));

    const auto e = owner.snapshot().back();
    EXPECT_EQ (e.kind, 'i');
    EXPECT_TRUE (e.onMessageThread);
    EXPECT_EQ (e.inputLength, 64);
    EXPECT_EQ (e.firstByte, 0xC0);
    EXPECT_EQ (ctrl.inputData[63], 0xC0 + 63);
    unsigned char destination[256];
    EXPECT_EQ (ctrl.deviceInput (destination, sizeof destination), 64u);
    EXPECT_EQ (destination[64], 0); // zero-filled past the report
    EXPECT_EQ (ctrl.deviceInput (nullptr, 256), 0u);
    ctrl.finalize();
}

TEST_F (HidCtrlTest, RemovalWhileSendingFailsTheSendAndReportsTheRemoval)
{
    const auto device = plugDevice();
    HidCtrl ctrl;
    Owner owner (ctrl);
    ASSERT_TRUE (ctrl.initialize (&owner, true));
    pumpPending();
    const auto before = owner.count();

    // The cable is pulled while the report is on its way.
    host->setOutputObserver ([&] (HidDeviceId d, const std::uint8_t*, std::size_t) { host->unplug (d); });
    EXPECT_FALSE (ctrl.setData (packet, sizeof packet));
    EXPECT_EQ (host->deviceOf (nullptr), 0u);
    EXPECT_FALSE (host->isValidDevice (device));

    ASSERT_TRUE (pumpUntil ([&] { return owner.count() == before + 1; }));
    const auto e = owner.snapshot().back();
    EXPECT_EQ (e.kind, 'r');
    EXPECT_EQ (e.connection, HidCtrl::connNone);
    EXPECT_FALSE (ctrl.setData (packet, sizeof packet));
    ctrl.finalize();
}

TEST_F (HidCtrlTest, RefusedStartLeavesAControllerThatNeverSends)
{
    plugDevice();
    RecordingHandler otherHandler;
    HidUtil active;
    ASSERT_TRUE (active.initialize (&otherHandler, 1));

    HidCtrl ctrl;
    Owner owner (ctrl);
    EXPECT_FALSE (ctrl.initialize (&owner, true));
    EXPECT_EQ (ctrl.handler, nullptr);
    EXPECT_EQ (ctrl.hidUtil, nullptr);
    EXPECT_EQ (ctrl.connection, HidCtrl::connNone);
    EXPECT_FALSE (ctrl.setData (packet, sizeof packet));
    EXPECT_EQ (HidUtil::m_pinstance.load(), &active);
    EXPECT_TRUE (active.deviceMatching());
    active.finalize();
    EXPECT_EQ (owner.count(), 0u);
}

TEST_F (HidCtrlTest, NoCallbackAfterFinalizeAndFinalizeTwiceIsHarmless)
{
    const auto device = plugDevice (0x0300);
    HidCtrl ctrl;
    Owner owner (ctrl);
    ASSERT_TRUE (ctrl.initialize (&owner, true));
    pumpPending();
    const auto before = owner.count();

    const std::uint8_t report[64] = { 0xF9 };
    host->sendInputReport (device, report, sizeof report);
    ctrl.finalize();
    host->unplug (device);
    pumpPending();

    EXPECT_EQ (owner.count(), before);
    EXPECT_EQ (ctrl.handler, nullptr);
    EXPECT_EQ (ctrl.hidUtil, nullptr);
    // finalize keeps what the owner last saw.
    EXPECT_EQ (ctrl.connection, HidCtrl::connMatched);
    EXPECT_EQ (ctrl.version, 300);
    EXPECT_FALSE (ctrl.setData (packet, sizeof packet));
    ctrl.finalize();
}
/** A controller whose initialize plugs the device in right after its own look found none, and
    gives the watcher time to report it before that finding is stored. */
struct ControllerWithLateDevice : HidCtrl
{
    ControllerWithLateDevice (zeq::emulator::SimulatedHidHost& h, const std::function<int()>& matchings)
        : host (h),
          matchingsSoFar (matchings)
    {
    }

    void initialLookDone() override
    {
        PlugSetup setup;
        setup.releaseNumber = 0x0102;
        host.plug (setup);
        // Without ordering, the watcher reports the device here; with it, it waits for this to end.
        const auto until = juce::Time::getMillisecondCounter() + 300;
        while (matchingsSoFar() == 0 && juce::Time::getMillisecondCounter() < until)
            juce::Thread::sleep (1);
    }

    zeq::emulator::SimulatedHidHost& host;
    std::function<int()> matchingsSoFar;
};

// A device that arrives while initialize looks for one is reported by the watcher; initialize's
// older finding (no device) must not overwrite it, or the device is held while the controller
// says nothing is connected until a replug.
TEST_F (HidCtrlTest, DeviceArrivingDuringInitializeIsNotOverwrittenAsAbsent)
{
    Owner* ownerSeen = nullptr;
    ControllerWithLateDevice ctrl (*host,
                                   [&] { return ownerSeen == nullptr ? 0 : static_cast<int> (ownerSeen->count()); });
    Owner owner (ctrl);
    ownerSeen = &owner;
    ASSERT_TRUE (ctrl.initialize (&owner, true));
    ASSERT_TRUE (pumpUntil ([&] { return owner.count() > 0; }));

    EXPECT_EQ (ctrl.connection, HidCtrl::connMatched);
    EXPECT_EQ (ctrl.version, 102);
    EXPECT_EQ (owner.snapshot().back().kind, 'm');
    EXPECT_TRUE (ctrl.setData (packet, sizeof packet));
    ctrl.finalize();
}

// A matching device this user may not open: not connected, and the controller says which node
// and that access is the reason, before the owner hears of it; a granted one clears it.
TEST_F (HidCtrlTest, DeviceTheUserMayNotOpenIsNotConnectedButNamed)
{
    PlugSetup setup;
    setup.access = zeq::platform::HidAccess::denied;
    setup.path = "/dev/hidraw4";
    const auto device = host->plug (setup);

    HidCtrl ctrl;
    Owner owner (ctrl);
    ASSERT_TRUE (ctrl.initialize (&owner, true));
    EXPECT_EQ (ctrl.connection, HidCtrl::connNone);
    EXPECT_TRUE (ctrl.accessDenied);
    EXPECT_EQ (ctrl.deviceDenied(), "/dev/hidraw4");
    EXPECT_FALSE (ctrl.setData (packet, sizeof packet));

    host->setAccess (device, zeq::platform::HidAccess::granted);
    ASSERT_TRUE (pumpUntil ([&] { return ctrl.connection == HidCtrl::connMatched; }));
    ASSERT_TRUE (pumpUntil ([&] { return owner.count() > 0 && owner.snapshot().back().kind == 'm'; }));
    EXPECT_FALSE (ctrl.accessDenied);
    EXPECT_EQ (ctrl.deviceDenied(), "");
    EXPECT_EQ (host->outputReportCount(), 0u);
    ctrl.finalize();
}
} // namespace
} // namespace zeq::testing
