// The production device layer (HidCtrl → HidUtil → the native hidapi + libudev host) against a
// real USB HID device: the emulated device as a gadget on the dummy host controller, enumerated
// by the kernel's usbhid driver. Runs inside the USB tier's VM, as root.
#include "DeviceIds.h"
#include "GadgetServer.h"
#include "HidCtrl.h"
#include "UsbGadget.h"
#include "UsbTestSupport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>

using namespace zeq::emulator;
using namespace zeq::emulator::gadget;
using namespace zeq::usbtest;

namespace
{

// The hexadecimal digits stand for the decimal version digit by digit, so 0x0210 must read as 210
// and not as its numeric value 528.
constexpr std::uint16_t release = 0x0210;  // bcdDevice given to the gadget
constexpr int releaseAsDecimal = 210;      // what HidCtrl::version must read
constexpr std::uint8_t replyIntact = 0xA5; // the device found the packet as sent
constexpr std::uint8_t replyDamaged = 0xEE;

using Packet = std::array<std::uint8_t, 1024>;

// The same seed gives the same 1024 bytes on each call, so a failing packet can be rebuilt from
// its number alone. The multiplier is odd, so different 32-bit seeds give different starting
// states. Seed 0 starts at x = 1, steps to 1015568748 and yields 0x3C as its first byte.
Packet patternPacket (std::uint32_t seed)
{
    Packet p {};
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& byte : p)
    {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods; the lowest byte alone would cycle every 256 steps.
        byte = static_cast<std::uint8_t> (x >> 24);
    }
    return p;
}

/** The owner of HidCtrl, as MainComponent is: records every callback. */
struct Owner : public HidHandler
{
    // Must be set before initialize, since the matching and input callbacks dereference it; SetUp
    // does so for the fixture's own pair.
    HidCtrl* ctrl = nullptr;
    Waiter waiter;
    int matching = 0, removal = 0, inputs = 0;
    // -1 means no match has been reported yet, which no real version can be mistaken for.
    int versionAtLastMatch = -1;
    bool inputOffMessageThread = false;
    int lastInputLength = 0;
    std::array<std::uint8_t, 64> lastInput {};

    void matchingCallBack() override
    {
        // Read inside the callback, so the test sees the version as it stood when the match was
        // reported, not what a later unplug leaves behind.
        const int v = ctrl->version;
        waiter.update ([&] {
            ++matching;
            versionAtLastMatch = v;
        });
    }

    void removalCallBack() override
    {
        waiter.update ([&] { ++removal; });
    }

    void inputCallBack() override
    {
        const bool onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        // The report is copied out within the callback, because the controller's buffer may hold
        // the next report by the time the test looks. All 64 bytes are copied whatever the length
        // says, so inputData must have at least that many.
        std::array<std::uint8_t, 64> copy {};
        const int length = ctrl->inputLength;
        std::memcpy (copy.data(), ctrl->inputData, copy.size());
        waiter.update ([&] {
            ++inputs;
            // Sticky: one callback on another thread keeps this true for the rest of the test,
            // however many correct ones follow.
            inputOffMessageThread = inputOffMessageThread || ! onMessageThread;
            lastInputLength = length;
            lastInput = copy;
        });
    }

    // The counter comes by reference so that it is read inside waiter.read; passed by value it
    // would be read by the caller, outside the waiter.
    int count (const int& counter)
    {
        return waiter.read ([&] { return counter; });
    }
};

class DeviceLinkOnUsb : public ::testing::Test
{
protected:
    // Runs once before the suite's tests. A failure here is only recorded and printed; SetUp then
    // fails each test on modulesLoaded.
    static void SetUpTestSuite()
    {
        std::string error;
        modulesLoaded = loadGadgetModules (error);
        if (! modulesLoaded)
            std::fprintf (stderr, "%s\n", error.c_str());
    }

    // Leaves the gadget created and its server started but not plugged, so each test chooses
    // whether the device appears before or after initialize.
    void SetUp() override
    {
        ASSERT_TRUE (modulesLoaded);
        GadgetIdentity identity;
        identity.vendorID = zeq::device::vendorID;
        identity.productID = zeq::device::productID;
        identity.releaseNumber = release;
        gadget = std::make_unique<UsbGadget> (identity);
        std::string error;
        ASSERT_TRUE (gadget->create (error)) << error;
        server = std::make_unique<GadgetServer> (
            *gadget, [this] (const std::uint8_t* data, std::size_t length) { return checkPacket (data, length); });
        server->start();
        owner.ctrl = &ctrl;
    }

    // Also runs when SetUp stopped at a failed assertion, hence the null checks. The controller is
    // finalized first, while the device side still runs; then the server stops, and only then is
    // its gadget removed. finalize can come here a second time, or without any initialize before
    // it.
    void TearDown() override
    {
        onMessageThread ([&] { ctrl.finalize(); });
        if (server != nullptr)
            server->stop();
        if (gadget != nullptr)
            gadget->remove();
        // The next test starts with the device gone from the host too.
        EXPECT_TRUE (waitForHidraw (zeq::device::vendorID, zeq::device::productID, false));
    }

    // Success covers the device side only. The host enumerates the device in its own time, so the
    // tests still wait for the hidraw node or for the controller.
    void plug()
    {
        std::string error;
        ASSERT_TRUE (server->plug (&error)) << error;
    }

    void unplug()
    {
        std::string error;
        ASSERT_TRUE (server->unplug (&error)) << error;
    }

    bool initialize (bool updateFileValid)
    {
        return onMessageThread ([&] { return ctrl.initialize (&owner, updateFileValid); });
    }

    /** Device side: compares the packet with the next one the test announced and answers with
        a 64-byte report: the verdict, the packet's number (little-endian) and its first bytes. */
    std::optional<InputReport> checkPacket (const std::uint8_t* data, std::size_t length)
    {
        std::optional<Packet> expected;
        std::uint32_t number = 0;
        {
            // Held for the queue and the counter only; the comparison below works on a private
            // copy. The number advances even for a packet nobody announced, which then counts as
            // damaged because expected stays empty.
            std::lock_guard<std::mutex> l (expectedLock);
            number = packetsSeen++;
            if (! expectedPackets.empty())
            {
                expected = expectedPackets.front();
                expectedPackets.pop_front();
            }
        }
        // The length is compared before memcmp, so a short or long packet is judged damaged
        // without reading past either buffer.
        const bool intact = expected && length == expected->size() && std::memcmp (data, expected->data(), length) == 0;
        InputReport reply;
        reply.bytes[0] = intact ? replyIntact : replyDamaged;
        std::memcpy (&reply.bytes[1], &number, sizeof number);
        // Five bytes are taken by the verdict and the number, which leaves 64 - 5 = 59 for the
        // start of the packet; a shorter packet is copied only as far as it goes.
        std::memcpy (&reply.bytes[5], data, std::min<std::size_t> (length, reply.bytes.size() - 5));
        return reply;
    }

    /** Host side, as the transfer worker: sends the packet with setData and waits for the
        device's answer on the message thread. Returns the answer (its length 0 when none came). */
    std::pair<int, std::array<std::uint8_t, 64>> exchange (const Packet& packet)
    {
        {
            // Announced before it is sent, since the device side may check the packet before
            // setData returns.
            std::lock_guard<std::mutex> l (expectedLock);
            expectedPackets.push_back (packet);
        }
        // Taken before sending: an answer that came in ahead of this reading would already be
        // counted, and the wait below would then run out.
        const int before = owner.count (owner.inputs);
        // After a failed send the announced packet stays in the queue, so callers must end the
        // test on any length other than 64.
        if (! ctrl.setData (packet.data(), packet.size()))
            return { 0, {} };
        if (! owner.waiter.waitFor ([&] { return owner.inputs > before; }))
            return { 0, {} };
        // Length and bytes are taken in one read, so both belong to the same report.
        return owner.waiter.read ([&] { return std::make_pair (owner.lastInputLength, owner.lastInput); });
    }

    static inline bool modulesLoaded = false;
    std::unique_ptr<UsbGadget> gadget;
    std::unique_ptr<GadgetServer> server;
    HidCtrl ctrl;
    Owner owner;

    // Guards expectedPackets and packetsSeen, which the test and the device side's packet check
    // share.
    std::mutex expectedLock;
    std::deque<Packet> expectedPackets;
    std::uint32_t packetsSeen = 0;
};

TEST_F (DeviceLinkOnUsb, DevicePluggedBeforeStartIsKnownWithItsReleaseNumber)
{
    plug();
    // The node must exist before initialize, because this test is about a device that is already
    // there; the state is then checked at once, without waiting for a callback.
    ASSERT_TRUE (waitForHidraw (zeq::device::vendorID, zeq::device::productID, true));

    ASSERT_TRUE (initialize (true));
    EXPECT_EQ (ctrl.connection.load(), HidCtrl::connMatched);
    EXPECT_EQ (ctrl.version.load(), releaseAsDecimal);

    // Without a valid update file (the watcher looks for a product ID the device has not) the same
    // device is never reported.
    onMessageThread ([&] { ctrl.finalize(); });
    HidCtrl other;
    Owner otherOwner;
    otherOwner.ctrl = &other;
    // initialize succeeds even though no device matches; a missing device shows in the connection
    // state, not in the return value.
    ASSERT_TRUE (onMessageThread ([&] { return other.initialize (&otherOwner, false); }));
    EXPECT_EQ (other.connection.load(), HidCtrl::connNone);
    std::this_thread::sleep_for (std::chrono::milliseconds (300)); // some 30 watcher passes
    EXPECT_EQ (otherOwner.count (otherOwner.matching), 0);
    onMessageThread ([&] { other.finalize(); });
}

TEST_F (DeviceLinkOnUsb, EachPlugGivesOneMatchingAndEachUnplugOneRemoval)
{
    ASSERT_TRUE (initialize (true));
    EXPECT_EQ (ctrl.connection.load(), HidCtrl::connNone);

    constexpr int cycles = 3;
    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        plug();
        ASSERT_TRUE (owner.waiter.waitFor ([&] { return owner.matching >= cycle; }));
        // The removal count trails by one while the device is plugged: in cycle 2 it must be 1,
        // left from the unplug of cycle 1.
        EXPECT_EQ (owner.count (owner.removal), cycle - 1);
        EXPECT_EQ (owner.count (owner.versionAtLastMatch), releaseAsDecimal);
        EXPECT_EQ (ctrl.connection.load(), HidCtrl::connMatched);

        unplug();
        ASSERT_TRUE (owner.waiter.waitFor ([&] { return owner.removal >= cycle; }));
        EXPECT_EQ (owner.count (owner.matching), cycle);
        EXPECT_EQ (ctrl.connection.load(), HidCtrl::connNone);
        // A removal also clears the version, so 210 in the next cycle has to come from a fresh
        // match.
        EXPECT_EQ (ctrl.version.load(), 0);
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (300)); // a late duplicate would show now
    EXPECT_EQ (owner.count (owner.matching), cycles);
    EXPECT_EQ (owner.count (owner.removal), cycles);
}

TEST_F (DeviceLinkOnUsb, OutputReportsArriveIntactAndInputReportsComeBackOnTheMessageThread)
{
    plug();
    ASSERT_TRUE (initialize (true));
    // The plug was not waited for, so the device may be found during initialize or only later;
    // either way the controller must hold it before the first setData.
    ASSERT_TRUE (owner.waiter.waitFor ([&] { return ctrl.connection != HidCtrl::connNone; }));

    // A leading 0 must not be taken for a report ID, nor any other byte value be altered.
    Packet zeros {}, ones {}, counting {}, startLike {};
    // The counting packet below wraps at 256, so its 1024 bytes run through 0 to 255 four times
    // and each value occurs at four offsets.
    ones.fill (0xFF);
    for (std::size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<std::uint8_t> (i);
    startLike[0] = 0xF0;
    startLike[1023] = 0x01;
    const std::vector<std::pair<const char*, Packet>> packets = { { "zeros", zeros },
                                                                  { "0xFF", ones },
                                                                  { "counting", counting },
                                                                  { "start-like", startLike },
                                                                  { "pseudo-random", patternPacket (7) } };

    for (const auto& [name, packet] : packets)
    {
        SCOPED_TRACE (name);
        const auto [length, reply] = exchange (packet);
        ASSERT_EQ (length, 64);
        EXPECT_EQ (reply[0], replyIntact);
        // 59 is what the 64-byte reply has left after the verdict and the four number bytes; the
        // verdict covers the rest of the packet.
        EXPECT_EQ (0, std::memcmp (&reply[5], packet.data(), 59));
    }
    EXPECT_EQ (ctrl.connection.load(), HidCtrl::connSending);
    EXPECT_FALSE (owner.waiter.read ([&] { return owner.inputOffMessageThread; }));
}

TEST_F (DeviceLinkOnUsb, ThousandExchangesRunWithoutLoss)
{
    plug();
    ASSERT_TRUE (initialize (true));
    ASSERT_TRUE (owner.waiter.waitFor ([&] { return ctrl.connection != HidCtrl::connNone; }));

    constexpr std::uint32_t exchanges = 1000;
    for (std::uint32_t i = 0; i < exchanges; ++i)
    {
        // Each packet has its own seed, so one delivered twice or out of turn fails the comparison
        // instead of passing as its neighbour.
        const auto [length, reply] = exchange (patternPacket (i));
        ASSERT_EQ (length, 64) << "no answer to packet " << i;
        ASSERT_EQ (reply[0], replyIntact) << "packet " << i << " arrived damaged";
        std::uint32_t number = 0;
        std::memcpy (&number, &reply[1], sizeof number);
        // The fixture is built anew for each test, so the device's count starts at 0 and must
        // equal i exactly; a skipped or repeated packet shifts it from there on.
        ASSERT_EQ (number, i) << "an answer was lost or repeated";
    }
    // An exact count: a surplus report would show here even if every exchange had found an answer.
    EXPECT_EQ (owner.count (owner.inputs), static_cast<int> (exchanges));
    const auto stats = server->stats();
    EXPECT_EQ (stats.packets, exchanges);
    EXPECT_EQ (stats.replies, exchanges);
    EXPECT_EQ (stats.droppedReplies, 0u);
    EXPECT_EQ (stats.errors, 0u);
    EXPECT_FALSE (owner.waiter.read ([&] { return owner.inputOffMessageThread; }));
}

} // namespace
