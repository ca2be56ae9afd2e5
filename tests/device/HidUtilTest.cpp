// The device watcher over the simulated host: matching and dropping, the one registered instance,
// the report buffer, and the end of all callbacks at finalize.
#include "DeviceTestSupport.h"
#include "HidUtil.h"

#include <array>
#include <cerrno>
#include <string>
#include <vector>

namespace zeq::testing
{
namespace
{
// Shorthand for the match cases below, where a wrong device differs from the real one in a single
// ID: vendor 0x1234 with the right product, or the right vendor with the product ID plus one.
constexpr std::int32_t deviceVendor = zeq::device::vendorID;
constexpr std::int32_t deviceProduct = zeq::device::productID;

// Bytes 1 to 128 with no value repeated, so a shifted or stale byte shows up in a comparison. The
// length leaves room for the 100-byte send, and no value in it equals the 0xEE used as filler
// below.
std::array<std::uint8_t, 128> numberedReport()
{
    std::array<std::uint8_t, 128> r {};
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<std::uint8_t> (i + 1);
    return r;
}

using HidUtilTest = SimulatedHostTest;

// Nothing is pumped between initialize and the checks, so initialize itself must have found the
// device before it returned. The release number is read digit by digit: 0x0123 gives 123, not 291.
TEST_F (HidUtilTest, DeviceAttachedBeforeStartIsHeldWhenInitializeReturns)
{
    plugDevice (0x0123);
    RecordingHandler handler;
    HidUtil util;
    ASSERT_TRUE (util.initialize (&handler, 1));
    EXPECT_TRUE (util.deviceMatching());
    EXPECT_EQ (util.deviceVersion(), 123);
    util.finalize();
}

// Starts with nothing attached, so both connections come from the running watcher and not from
// initialize. Each step waits for its count before the host changes again; otherwise a quick
// unplug could overtake the watcher.
TEST_F (HidUtilTest, PlugUnplugReplugGivesOneCallbackEachOnTheWatcherThread)
{
    RecordingHandler handler;
    HidUtil util;
    ASSERT_TRUE (util.initialize (&handler, 1));
    EXPECT_FALSE (util.deviceMatching());

    auto device = plugDevice();
    ASSERT_TRUE (pumpUntil ([&] { return handler.matchings == 1; }));
    host->unplug (device);
    ASSERT_TRUE (pumpUntil ([&] { return handler.removals == 1; }));
    EXPECT_EQ (util.deviceVersion(), 0);
    device = plugDevice();
    ASSERT_TRUE (pumpUntil ([&] { return handler.matchings == 2; }));

    EXPECT_EQ (handler.removals, 1);
    EXPECT_FALSE (handler.connectionOnMessageThread);
    // The handle is the one from the second plug, so this shows that input is armed anew for a
    // device that came back.
    EXPECT_TRUE (host->isArmed (device));
    util.finalize();
}

/** Which device of a list is taken, by its release number (0: none). */
struct MatchCase
{
    // Becomes the end of the test's name through the lambda at the bottom of the suite, so it must
    // be unique there and hold only letters, digits and underscores.
    const char* name;
    std::vector<PlugSetup> plugged; // in this order
    int index;
    // The devices within a case have different release numbers, so this value tells which of them
    // was taken.
    int expectedVersion;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes,
// so it has to stay in the namespace of the struct.
void PrintTo (const MatchCase& c, std::ostream* os)
{
    *os << c.name;
}

// SimulatedHostTest already brings in the GoogleTest base class, so only the parameter interface
// is added; TestWithParam would add a second base of the same kind.
class HidUtilMatchTest : public SimulatedHostTest, public ::testing::WithParamInterface<MatchCase>
{
};

// The whole list is plugged before initialize, so the watcher meets all the devices at once and
// their order decides between two that match.
TEST_P (HidUtilMatchTest, TakesTheFirstDeviceWithBothIDs)
{
    const auto& c = GetParam();
    for (const auto& setup : c.plugged)
        host->plug (setup);

    RecordingHandler handler;
    HidUtil util;
    ASSERT_TRUE (util.initialize (&handler, c.index));
    ASSERT_TRUE (pumpUntil ([&] { return util.deviceMatching(); }));
    EXPECT_EQ (util.deviceVersion(), c.expectedVersion);
    util.finalize();
}

INSTANTIATE_TEST_SUITE_P (
    HidUtil, HidUtilMatchTest,
    ::testing::Values (MatchCase { "WrongVendorAndWrongProductArePassedOver",
                                   { { 0x1234, deviceProduct, 0x0001, {} },
                                     { deviceVendor, deviceProduct + 1, 0x0002, {} },
                                     { deviceVendor, deviceProduct, 0x0210, {} } },
                                   1,
                                   210 },
                       MatchCase {
                           "FirstOfTwoMatchingDevices",
                           { { deviceVendor, deviceProduct, 0x0101, {} }, { deviceVendor, deviceProduct, 0x0202, {} } },
                           1,
                           101 },
                       // With index 0 the device itself is passed over; only a device reporting product ID 0 matches.
                       MatchCase { "IndexZeroPassesOverTheDevice",
                                   { { deviceVendor, deviceProduct, 0x0300, {} }, { deviceVendor, 0, 0x0042, {} } },
                                   0,
                                   42 },
                       MatchCase { "IndexTwoLikewise",
                                   { { deviceVendor, deviceProduct, 0x0300, {} }, { deviceVendor, 0, 0x0043, {} } },
                                   2,
                                   43 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Each hex digit counts as one decimal place, even above nine: 0x0210 gives 210, and 0x00A0 gives
// ten tens, 100. Release 0x0000 gives 0, the same as no device, so the matching count and not the
// version proves that it was taken.
TEST_F (HidUtilTest, ReleaseNumberDigitsReadAsDecimal)
{
    RecordingHandler handler;
    HidUtil util;
    ASSERT_TRUE (util.initialize (&handler, 1));
    EXPECT_EQ (util.deviceVersion(), 0); // none held

    const std::pair<std::int32_t, int> cases[] = { { 0x0210, 210 }, { 0x0123, 123 },  { 0x1050, 1050 },
                                                   { 0x00A0, 100 }, { 0x9999, 9999 }, { 0x0000, 0 } };
    // Rounds completed so far. A round adds one matching and one removal, so both counters must
    // reach seen + 1 before it moves on.
    int seen = 0;
    for (const auto& [release, expected] : cases)
    {
        const auto device = plugDevice (release);
        ASSERT_TRUE (pumpUntil ([&] { return handler.matchings == seen + 1; }));
        EXPECT_EQ (util.deviceVersion(), expected) << std::hex << release;
        host->unplug (device);
        ASSERT_TRUE (pumpUntil ([&] { return handler.removals == seen + 1; }));
        ++seen;
    }
    util.finalize();
}

// The count returned is the smallest of the bytes sent, 64 and the destination size: 100 sent into
// 256 gives 64, and 64 sent into 16 gives 16. The 10-byte case comes after longer reports, so a
// count left over from an earlier one would show.
TEST_F (HidUtilTest, InputReportsLandInTheBufferCutTo64)
{
    const auto device = plugDevice();
    RecordingHandler handler;
    HidUtil util;
    ASSERT_TRUE (util.initialize (&handler, 1));
    ASSERT_TRUE (util.deviceMatching());
    const auto report = numberedReport();

    struct Case
    {
        std::size_t sent;
        unsigned long destination;
        unsigned long expected;
    };
    const Case cases[] = { { 64, 256, 64 }, { 64, 16, 16 }, { 100, 256, 64 }, { 65, 64, 64 }, { 10, 256, 10 } };
    int delivered = 0;
    for (const auto& c : cases)
    {
        host->sendInputReport (device, report.data(), c.sent);
        ASSERT_TRUE (pumpUntil ([&] { return handler.inputs == delivered + 1; }));
        ++delivered;

        std::vector<unsigned char> out (c.destination, 0xEE);
        EXPECT_EQ (util.deviceInput (out.data(), c.destination), c.expected) << c.sent << " -> " << c.destination;
        EXPECT_TRUE (std::equal (out.begin(), out.begin() + static_cast<long> (c.expected), report.begin()));
        // The guard keeps the index inside the vector: with 65 sent into 64, out[64] would be one
        // past its end.
        if (c.expected < c.destination)
        {
            EXPECT_EQ (out[c.expected], 0xEE); // nothing written past the count
        }
        // Reading does not consume: the same report can be read again.
        EXPECT_EQ (util.deviceInput (out.data(), c.destination), c.expected);
    }

    unsigned char one = 0;
    EXPECT_EQ (util.deviceInput (nullptr, 64), 0u);
    EXPECT_EQ (util.deviceInput (&one, 0), 0u);
    EXPECT_FALSE (handler.inputOffMessageThread);
    util.finalize();
}

// Three refusals come first (no device, null data, zero length). The host's count of 0 after them
// shows that none got through, so the later 1 belongs to the single good call.
TEST_F (HidUtilTest, OutputNeedsDataAndAHeldDevice)
{
    RecordingHandler handler;
    HidUtil util;
    ASSERT_TRUE (util.initialize (&handler, 1));
    const unsigned char packet[1024] = { 0xF0 };
    EXPECT_FALSE (util.deviceOutput (packet, sizeof packet)); // nothing held

    plugDevice();
    ASSERT_TRUE (util.deviceMatching());
    EXPECT_FALSE (util.deviceOutput (nullptr, sizeof packet));
    EXPECT_FALSE (util.deviceOutput (packet, 0));
    EXPECT_EQ (host->outputReportCount(), 0u);

    EXPECT_TRUE (util.deviceOutput (packet, sizeof packet));
    EXPECT_EQ (host->outputReportCount(), 1u);
    util.finalize();
}

// The device plugged first is the one held. Both reports pass through the same callback, which has
// to tell them apart by sender; the first bytes 0xAA and 0xF8 mark where each came from.
TEST_F (HidUtilTest, ReportsFromAnotherDeviceDoNotReachTheHandler)
{
    const auto held = plugDevice();
    const auto other = plugDevice (0x0200);
    RecordingHandler handler;
    HidUtil util;
    ASSERT_TRUE (util.initialize (&handler, 1));
    ASSERT_TRUE (util.deviceMatching());

    // The other device's reports reach the watcher's callback too (a second registered input path
    // the platform still serves), but carry the other device as sender.
    std::array<unsigned char, 64> scratch {};
    ASSERT_TRUE (
        host->armInput (other, scratch.data(), scratch.size(), &HidUtil::inputCallBack, nullptr, nullptr, nullptr));

    const std::uint8_t fromOther[64] = { 0xAA };
    const std::uint8_t fromHeld[64] = { 0xF8, 7 };
    host->sendInputReport (other, fromOther, sizeof fromOther);
    host->sendInputReport (held, fromHeld, sizeof fromHeld);
    // Waits for at least one input, not exactly one, so that a wrongly delivered second report
    // fails at the exact count below and not as a timeout here.
    ASSERT_TRUE (pumpUntil ([&] { return handler.inputs >= 1; })); // delivered in order: other first
    pumpPending();

    EXPECT_EQ (handler.inputs, 1);
    // Shows that the other device's report did arrive in its own buffer, so the single input above
    // is due to filtering and not to a lost report.
    EXPECT_EQ (scratch[0], 0xAA);
    unsigned char out[64] {};
    EXPECT_EQ (util.deviceInput (out, sizeof out), 64u);
    EXPECT_EQ (out[0], 0xF8);
    // The host was given a pointer to the local scratch array, so this path is closed before the
    // array goes out of scope.
    host->disarmInput (other);
    util.finalize();
}

// The refused calls name a different handler. If either call replaced the registered one, the
// later report and removal would be counted in otherHandler and the waits on handler would time
// out.
TEST_F (HidUtilTest, SecondInstanceIsRefusedAndLeavesTheFirstAlone)
{
    RecordingHandler handler, otherHandler;
    HidUtil first;
    ASSERT_TRUE (first.initialize (&handler, 1));
    const auto device = plugDevice (0x0150);
    ASSERT_TRUE (pumpUntil ([&] { return handler.matchings == 1; }));

    {
        // Lives in an inner scope so that its destructor also runs while the first instance is
        // still registered; neither that nor finalize may clear the first one's registration.
        HidUtil second;
        EXPECT_FALSE (second.initialize (&otherHandler, 1));
        EXPECT_FALSE (first.initialize (&otherHandler, 1)); // already registered
        EXPECT_FALSE (second.deviceMatching());
        second.finalize();
    } // and destroyed

    EXPECT_EQ (HidUtil::m_pinstance.load(), &first);
    EXPECT_TRUE (host->isListKept());
    EXPECT_TRUE (host->isArmed (device));
    EXPECT_EQ (first.deviceVersion(), 150);

    const std::uint8_t report[64] = { 0xF9 };
    host->sendInputReport (device, report, sizeof report);
    ASSERT_TRUE (pumpUntil ([&] { return handler.inputs == 1; }));
    host->unplug (device);
    ASSERT_TRUE (pumpUntil ([&] { return handler.removals == 1; }));
    EXPECT_EQ (otherHandler.inputs + otherHandler.matchings + otherHandler.removals, 0);
    first.finalize();
}

// The tests above register with 0, 1 and 2; 3 and -1 lie just outside on either side. The null
// instance pointer shows that a refused call leaves no registration behind.
TEST_F (HidUtilTest, IndexOutsideTheTableIsRefused)
{
    RecordingHandler handler;
    HidUtil util;
    EXPECT_FALSE (util.initialize (&handler, 3));
    EXPECT_FALSE (util.initialize (&handler, -1));
    EXPECT_EQ (HidUtil::m_pinstance.load(), nullptr);
}

TEST_F (HidUtilTest, NoCallbackAfterFinalizeAndFinalizeTwiceIsHarmless)
{
    const auto device = plugDevice();
    RecordingHandler handler;
    // Held by pointer so that the test decides when the destructor runs: after two explicit
    // finalize calls and before the host's next event.
    auto* util = new HidUtil();
    ASSERT_TRUE (util->initialize (&handler, 1));
    ASSERT_TRUE (util->deviceMatching());

    const std::uint8_t report[64] = { 0xF8 };
    // The report is queued before finalize and the loop is pumped only afterwards, so a message
    // that outlived the watcher would reach the handler here.
    host->sendInputReport (device, report, sizeof report); // waiting for the message loop
    util->finalize();
    pumpPending();

    EXPECT_EQ (handler.inputs, 0);
    EXPECT_EQ (HidUtil::m_pinstance.load(), nullptr);
    EXPECT_FALSE (host->isListKept());
    EXPECT_FALSE (host->isArmed (device));
    EXPECT_EQ (util->deviceVersion(), 0);

    util->finalize();
    delete util; // finalize again inside
    host->unplug (device);
    pumpPending();
    EXPECT_EQ (handler.inputs + handler.removals, 0);

    // A new instance can register afterwards.
    HidUtil next;
    EXPECT_TRUE (next.initialize (&handler, 1));
    next.finalize();
}
// A device the user may not open is never held. While it is pending (the system may still grant
// access) nothing is reported; once denied, its appearance and its going are each reported as a
// removal with deviceDenied naming it; once granted it is held like any other.
TEST_F (HidUtilTest, DeviceTheUserMayNotOpenIsNotHeldAndItsStateIsReported)
{
    using zeq::platform::HidAccess;
    PlugSetup setup;
    setup.access = HidAccess::pending;
    setup.path = "/dev/hidraw7";
    const auto device = host->plug (setup);

    RecordingHandler handler;
    HidUtil util;
    // Initialize succeeds although the device present cannot be used: registering the watcher does
    // not depend on holding a device.
    ASSERT_TRUE (util.initialize (&handler, 1));
    EXPECT_FALSE (util.deviceMatching());
    EXPECT_FALSE (util.deviceDenied());
    EXPECT_FALSE (host->isArmed (device));

    host->setAccess (device, HidAccess::denied, EACCES);
    ASSERT_TRUE (pumpUntil ([&] { return handler.removals == 1; }));
    std::string path;
    int error = 0;
    EXPECT_TRUE (util.deviceDenied (&path, &error));
    EXPECT_EQ (path, "/dev/hidraw7");
    EXPECT_EQ (error, EACCES);
    EXPECT_FALSE (util.deviceMatching());
    EXPECT_EQ (handler.matchings, 0);

    // A rule is installed and applied: the same device becomes usable.
    host->setAccess (device, HidAccess::granted);
    ASSERT_TRUE (pumpUntil ([&] { return handler.matchings == 1; }));
    EXPECT_TRUE (host->isArmed (device));
    EXPECT_FALSE (util.deviceDenied());
    util.finalize();

    // Denied again and then unplugged: one removal for each change, none once it is gone.
    HidUtil again;
    RecordingHandler second;
    // Access is withdrawn while no watcher runs, so the new instance meets the device already
    // denied and must still report it once.
    host->setAccess (device, HidAccess::denied, EACCES);
    ASSERT_TRUE (again.initialize (&second, 1));
    ASSERT_TRUE (pumpUntil ([&] { return second.removals == 1; }));
    host->unplug (device);
    ASSERT_TRUE (pumpUntil ([&] { return second.removals == 2; }));
    EXPECT_FALSE (again.deviceDenied());
    // Leaves time for several polls, so a removal repeated at each poll would be counted before
    // the check.
    juce::Thread::sleep (3 * HidUtil::pollPeriodMs);
    EXPECT_EQ (second.removals, 2);
    EXPECT_EQ (second.matchings, 0);
    again.finalize();
}
} // namespace
} // namespace zeq::testing
