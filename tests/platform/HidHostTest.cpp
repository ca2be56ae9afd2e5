// Delivery of input reports to the message thread, the choice of host, and the native host's
// start and stop (on a machine with or without HID devices).
#include "hid/HidHost.h"
#include "hid/HidInputDispatcher.h"
#include "hid/HidNodeAccess.h"

#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <vector>

namespace zeq::testing
{
namespace
{
using namespace zeq::platform;
using zeq::harness::pumpPending;
using zeq::harness::pumpUntil;

// One callback as the sink saw it, kept so the tests can check it after pumping. The first byte is
// copied because the next report overwrites the shared buffer.
struct Delivery
{
    HidDeviceId sender;
    unsigned int length;
    unsigned char firstByte;
    bool guardFree;
};

// Receives reports for one device. The dispatcher is given raw addresses of this object and its
// members, so a sink must not move or be destroyed while reports can still reach it.
struct Sink
{
    static void callback (void* target, int result, void* refcon, HidDeviceId sender, unsigned int length)
    {
        // `arm` passes `this` as the target and the address of `refconMarker` as the refcon. Two
        // different addresses let the checks notice if the pointers are swapped or lost.
        auto* self = static_cast<Sink*> (target);
        EXPECT_EQ (result, 0);
        EXPECT_EQ (refcon, &self->refconMarker);
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        // The guard is not held while the callback runs.
        const bool guardFree = self->guard.try_lock();
        // Unlock only after a successful `try_lock`: unlocking a mutex this thread does not own is
        // undefined behaviour.
        if (guardFree)
            self->guard.unlock();
        self->deliveries.push_back ({ sender, length, self->buffer[0], guardFree });
    }

    void arm (HidInputDispatcher& d, HidDeviceId device)
    {
        d.arm (device, buffer.data(), buffer.size(), &Sink::callback, this, &refconMarker, &guard);
    }

    std::array<unsigned char, 64> buffer {};
    std::mutex guard;
    // Only its address matters; the value is never read.
    int refconMarker = 0;
    std::vector<Delivery> deliveries;
};

// Makes a report whose first byte identifies it and whose other bytes are 0x55. `length` must be
// at least 1, since `r[0]` is written unconditionally.
std::vector<unsigned char> report (unsigned char first, std::size_t length)
{
    std::vector<unsigned char> r (length, 0x55);
    r[0] = first;
    return r;
}

TEST (HidInputDispatcherTest, DeliversInOrderIntoTheBufferThenCallsBack)
{
    HidInputDispatcher dispatcher;
    Sink a, b;
    a.arm (dispatcher, 1);
    b.arm (dispatcher, 2);

    // Each `report` vector dies at the end of its statement, before any pumping, so correct
    // deliveries depend on `post` having copied the bytes.
    for (unsigned char i = 1; i <= 3; ++i)
        dispatcher.post (1, report (i, 64).data(), 64);
    // Longer than the sink's 64-byte buffer: the copy must stop at the buffer's end while the
    // callback still hears of 100 bytes.
    dispatcher.post (2, report (0xB0, 100).data(), 100);
    dispatcher.post (3, report (0xC0, 64).data(), 64); // not armed: ignored
    ASSERT_TRUE (pumpUntil ([&] { return a.deliveries.size() == 3 && b.deliveries.size() == 1; }));
    pumpPending();

    for (unsigned char i = 0; i < 3; ++i)
    {
        // The posted first bytes run from 1 to 3, so delivery 0 carries 1 and delivery 2 carries
        // 3.
        EXPECT_EQ (a.deliveries[i].firstByte, i + 1);
        EXPECT_EQ (a.deliveries[i].sender, 1u);
        EXPECT_TRUE (a.deliveries[i].guardFree);
    }
    EXPECT_EQ (b.deliveries[0].length, 100u); // the report's own length
    EXPECT_EQ (b.deliveries[0].firstByte, 0xB0);
    // The buffer starts zeroed, so 0x55 in its last place shows that the long report filled it
    // completely.
    EXPECT_EQ (b.buffer[63], 0x55);
}

TEST (HidInputDispatcherTest, DisarmAndRearmDropReportsStillWaiting)
{
    HidInputDispatcher dispatcher;
    Sink first, second;
    first.arm (dispatcher, 7);
    // Nothing is pumped before the second sink is armed, so reports 1 and 3 are still undelivered
    // when their arming ends.
    dispatcher.post (7, report (1, 64).data(), 64);
    dispatcher.disarm (7);
    dispatcher.post (7, report (2, 64).data(), 64); // not armed now
    EXPECT_FALSE (dispatcher.isArmed (7));

    // Arming the same sink for the same device again must not bring report 1 back.
    first.arm (dispatcher, 7);
    dispatcher.post (7, report (3, 64).data(), 64);
    // Report 3 belongs to the arming this call replaces, so neither sink may get it. If it went to
    // `second`, the first byte checked below would be 3, not 4.
    second.arm (dispatcher, 7); // re-armed elsewhere before delivery
    dispatcher.post (7, report (4, 64).data(), 64);
    ASSERT_TRUE (pumpUntil ([&] { return second.deliveries.size() == 1; }));
    // Gives a stale report the chance to arrive before `first` is checked for having received
    // none.
    pumpPending();

    EXPECT_TRUE (first.deliveries.empty());
    EXPECT_EQ (first.buffer[0], 0); // never written
    EXPECT_EQ (second.deliveries[0].firstByte, 4);
}

TEST (HidInputDispatcherTest, FullRingDropsAndCounts)
{
    HidInputDispatcher dispatcher;
    Sink sink;
    sink.arm (dispatcher, 1);
    const auto r = report (9, 64);
    // The loop runs on the message thread without pumping, so no callback can run and the ring
    // cannot drain: the first `queueCapacity` reports fill it and the last 5 are dropped.
    for (std::size_t i = 0; i < HidInputDispatcher::queueCapacity + 5; ++i)
        dispatcher.post (1, r.data(), r.size());
    EXPECT_EQ (dispatcher.droppedReports(), 5u);
    // The reports that did fit must all still arrive; an overflow costs only the excess.
    ASSERT_TRUE (pumpUntil ([&] { return sink.deliveries.size() == HidInputDispatcher::queueCapacity; }));
}

//==============================================================================
struct FakeHost : HidHost
{
    // The selection test compares only which host is returned, so these bodies just need to
    // satisfy the interface.
    void buildDeviceList() override {}
    void watchAccessOf (std::int32_t, std::int32_t) override {}
    void releaseDeviceList() override {}
    HidDeviceInfo firstDevice() override { return {}; }
    HidDeviceInfo nextDevice (HidDeviceId) override { return {}; }
    bool isValidDevice (HidDeviceId) override { return false; }
    bool armInput (HidDeviceId, unsigned char*, std::size_t, HidInputCallback, void*, void*, std::mutex*) override
    {
        return false;
    }
    void disarmInput (HidDeviceId) override {}
    int sendOutputReport (HidDeviceId, unsigned char, const unsigned char*, std::size_t) override { return 1; }
};

TEST (HidHostSelectionTest, InstalledHostIsUsedUntilRemoved)
{
    const auto native = hidHost();
    ASSERT_NE (native, nullptr);
    EXPECT_EQ (hidHost(), native); // created once

    auto fake = std::make_shared<FakeHost>();
    installHidHost (fake);
    EXPECT_EQ (hidHost(), fake);
    // Null removes the fake and brings back the same native object. It also restores the shared
    // choice, so tests that run later do not meet the fake.
    installHidHost (nullptr);
    EXPECT_EQ (hidHost(), native);
}

TEST (NativeHidHostTest, KeepsAListAndReleasesIt)
{
    // Whatever HID devices this machine has: the list is walkable, ids are unique, unknown ids are
    // invalid, and the change monitor starts and stops cleanly, twice.
    auto host = createNativeHidHost();
    // The second round shows that a released host can build its list again.
    for (int round = 0; round < 2; ++round)
    {
        host->buildDeviceList();
        host->buildDeviceList(); // no second monitor
        std::vector<HidDeviceId> ids;
        // Id 0 marks the end of the list. The cap of 1000 ends the walk even if `nextDevice` were
        // to go round in a circle.
        for (auto d = host->firstDevice(); d.id != 0 && ids.size() < 1000; d = host->nextDevice (d.id))
        {
            EXPECT_EQ (std::count (ids.begin(), ids.end(), d.id), 0);
            EXPECT_TRUE (host->isValidDevice (d.id));
            ids.push_back (d.id);
        }
        EXPECT_FALSE (host->isValidDevice (0));
        // All bits set: an id taken to belong to no device. Sending to it must give a nonzero
        // result, and arming it must be refused.
        EXPECT_FALSE (host->isValidDevice (~HidDeviceId {}));
        const unsigned char packet[4] = {};
        EXPECT_NE (host->sendOutputReport (~HidDeviceId {}, 0, packet, sizeof packet), 0);
        EXPECT_FALSE (host->armInput (~HidDeviceId {}, nullptr, 0, nullptr, nullptr, nullptr, nullptr));
        host->releaseDeviceList();
        // Released means empty, even with devices still plugged in: the first entry is already the
        // end marker.
        EXPECT_EQ (host->firstDevice().id, 0u);
    }
}

//==============================================================================
// A node the process may not open is pending for the grace period (the system may still grant
// access), then denied; any successful check grants it at once.
TEST (HidNodeAccessTest, PendingWithinTheGraceThenDenied)
{
    using namespace std::chrono_literals;
    struct
    {
        // An `errno` value, with 0 for a check that succeeded. Success grants access whatever the
        // time listed, as the 60 s case shows.
        int error;
        // The grace period excludes its own end: one millisecond short of `hidAccessGrace` is
        // still pending, exactly `hidAccessGrace` is denied.
        std::chrono::milliseconds listedFor;
        HidAccess expected;
    } const cases[] = {
        { 0, 0ms, HidAccess::granted },
        { 0, 60s, HidAccess::granted },
        { EACCES, 0ms, HidAccess::pending },
        { EACCES, hidAccessGrace - 1ms, HidAccess::pending },
        { EACCES, hidAccessGrace, HidAccess::denied },
        { EPERM, 60s, HidAccess::denied },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hidAccessAfterCheck (c.error, c.listedFor), c.expected)
            << "error " << c.error << " after " << c.listedFor.count() << " ms";
}
} // namespace
} // namespace zeq::testing
