// The firmware transfer end to end through the update session: Start, the worker thread, HidCtrl,
// HidUtil, the simulated host, the emulated device answering, its input report back on the message
// thread into replyBuffer and replyEvent, and the final view. The packet
// algorithm's own tables live with the transfer's unit tests; these cases prove the wiring: that
// every reply reaches the worker, that failures end where they should, and that what the device
// received is exactly the update file.
#include "SessionHarness.h"

#include "UpdateFile.h"

#include <algorithm>
#include <chrono>
#include <numeric>

namespace zeq::sessiontest
{
namespace
{
constexpr std::chrono::milliseconds never { -1 };

StepFault fault (StepKind kind, int section, int block, FaultKind what, std::uint8_t code = 0,
                 std::chrono::milliseconds delay = std::chrono::milliseconds (0))
{
    StepFault f;
    f.step.kind = kind;
    f.step.section = section;
    f.step.block = block;
    f.kind = what;
    f.code = code;
    f.delay = delay;
    return f;
}

FaultPlan planWith (std::vector<StepFault> faults, std::set<int> declined = {}, int busy = 0)
{
    FaultPlan plan;
    plan.faults = std::move (faults);
    plan.declinedSections = std::move (declined);
    plan.finishBusyCount = busy;
    return plan;
}

/** Every section the device accepted arrived intact and equal to the file's section. */
void expectAcceptedSectionsIntact (const zeq::emulator::SessionReport& session, const Sections& sections)
{
    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        const auto& s = session.sections[i];
        if (s.state == zeq::emulator::SectionState::declined)
            continue;
        EXPECT_TRUE (s.ok()) << "section " << i + 1;
        EXPECT_EQ (s.data, sections[i].data) << "section " << i + 1 << " differs from the file";
    }
}

// The small file most cases use: lengths 1, 0, 1024, 1025, 0, 0, 1 give blocks 1, 0, 1, 2, 0, 0, 1.
const std::array<std::size_t, 7> smallLengths { 1, 0, 1024, 1025, 0, 0, 1 };
const char* const smallHealthy =
    "start:F8 sec1:F9 blk1.0:FB sec2:F9 sec3:F9 blk3.0:FB sec4:F9 blk4.0:F9 blk4.1:FB "
    "sec5:F9 sec6:F9 sec7:F9 blk7.0:FE fin:FC";
} // namespace

using SessionTransfer = SessionTest;

//==============================================================================
// Every row of the packet table that ends without a time-out, as the device saw it.
TEST_F (SessionTransfer, PacketsAndRepliesInOrder)
{
    struct Case
    {
        const char* name;
        std::array<std::size_t, 7> lengths;
        FaultPlan plan;
        const char* trace;
        int outcome;
    };

    const std::vector<Case> cases = {
        { "lengths 1, 0, 1024, 1025, 0, 0, 1", smallLengths, {}, smallHealthy, zeq::seqComplete },
        { "section 7 of 1025 bytes: 0xF9, then 0xFE",
          { 0, 0, 0, 0, 0, 0, 1025 },
          {},
          "start:F8 sec1:F9 sec2:F9 sec3:F9 sec4:F9 sec5:F9 sec6:F9 sec7:F9 blk7.0:F9 blk7.1:FE fin:FC",
          zeq::seqComplete },
        { "1024 bytes are one block",
          { 2048, 0, 0, 0, 0, 0, 1024 },
          {},
          "start:F8 sec1:F9 blk1.0:F9 blk1.1:FB sec2:F9 sec3:F9 sec4:F9 sec5:F9 sec6:F9 sec7:F9 blk7.0:FE fin:FC",
          zeq::seqComplete },
        { "sections 1, 3 and 5 declined",
          { 10, 20, 1500, 40, 50, 60, 70 },
          planWith ({}, { 1, 3, 5 }),
          "start:F8 sec1:FA sec2:F9 blk2.0:FB sec3:FA sec4:F9 blk4.0:FB sec5:FA sec6:F9 blk6.0:FB sec7:F9 blk7.0:FE fin:FC",
          zeq::seqComplete },
        { "all sections declined", smallLengths, planWith ({}, { 1, 2, 3, 4, 5, 6, 7 }),
          "start:F8 sec1:FA sec2:FA sec3:FA sec4:FA sec5:FA sec6:FA sec7:FA fin:FC", zeq::seqComplete },
        { "start refused", smallLengths, planWith ({ fault (StepKind::start, 0, 0, FaultKind::wrongCode, 0xFD) }),
          "start:FD", zeq::seqError },
        { "start answered 0xF9", smallLengths, planWith ({ fault (StepKind::start, 0, 0, FaultKind::wrongCode, 0xF9) }),
          "start:F9", zeq::seqError },
        { "a block but the last answered 0xFB", smallLengths,
          planWith ({ fault (StepKind::block, 4, 0, FaultKind::wrongCode, 0xFB) }),
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 sec3:F9 blk3.0:FB sec4:F9 blk4.0:FB fin:FC", zeq::seqError },
        { "last block of section 4 answered 0xFE", smallLengths,
          planWith ({ fault (StepKind::block, 4, -1, FaultKind::wrongCode, 0xFE) }),
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 sec3:F9 blk3.0:FB sec4:F9 blk4.0:F9 blk4.1:FE fin:FC", zeq::seqError },
        { "last block of section 6 answered 0xFE",
          { 0, 0, 0, 0, 0, 5, 5 },
          planWith ({ fault (StepKind::block, 6, -1, FaultKind::wrongCode, 0xFE) }),
          "start:F8 sec1:F9 sec2:F9 sec3:F9 sec4:F9 sec5:F9 sec6:F9 blk6.0:FE fin:FC",
          zeq::seqError },
        { "last block of section 7 answered 0xFB", smallLengths,
          planWith ({ fault (StepKind::block, 7, -1, FaultKind::wrongCode, 0xFB) }),
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 sec3:F9 blk3.0:FB sec4:F9 blk4.0:F9 blk4.1:FB sec5:F9 sec6:F9 sec7:F9 blk7.0:FB fin:FC",
          zeq::seqError },
        { "finish answered 0xF9", smallLengths,
          planWith ({ fault (StepKind::finish, 0, 0, FaultKind::wrongCode, 0xF9) }),
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 sec3:F9 blk3.0:FB sec4:F9 blk4.0:F9 blk4.1:FB sec5:F9 sec6:F9 sec7:F9 blk7.0:FE fin:F9",
          zeq::seqError },
        { "unplugged for good at the start packet", smallLengths,
          planWith ({ fault (StepKind::start, 0, 0, FaultKind::unplug, 0, never) }), "start:--", zeq::seqError },
        { "unplugged for good at the finish request", smallLengths,
          planWith ({ fault (StepKind::finish, 0, 0, FaultKind::unplug, 0, never) }),
          "start:F8 sec1:F9 blk1.0:FB sec2:F9 sec3:F9 blk3.0:FB sec4:F9 blk4.0:F9 blk4.1:FB sec5:F9 sec6:F9 sec7:F9 blk7.0:FE fin:--",
          zeq::seqError },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeUpdate (sectionsOfLengths (c.lengths));
        auto device = plugDevice (c.plan);
        createSession();

        EXPECT_EQ (runUpdate(), c.outcome);
        const auto report = device->report();
        EXPECT_EQ (traceOf (report), c.trace);

        if (c.outcome == zeq::seqComplete)
        {
            EXPECT_TRUE (report.accepted());
            ASSERT_EQ (report.sessions.size(), 1u);
            expectAcceptedSectionsIntact (report.sessions.front(), sections);
        }

        // Whatever the device did, every packet that reached it was a whole 1024-byte report.
        for (const auto& p : report.packets)
            EXPECT_EQ (p.length, zeq::transfer::packetSize);

        destroySession();
        host->unplug (host->deviceOf (device));
        pumpPending();
        clearSentPackets();
    }
}

//==============================================================================
// The start packet of the worked example, as the device received it: version 123, total length
// 1000000, section 1 with flag 1, version 0x1A2B, 2048 bytes and CRC 0x1234. The megabyte then
// streams through the whole pipeline and arrives byte-exact.
TEST_F (SessionTransfer, WorkedExampleStartPacketAndMegabyteArrivesExact)
{
    // Section 1's data is chosen so that its CRC-16/XMODEM is 0x1234: with no initial value and
    // no final XOR, the CRC of data followed by two bytes B is the CRC of the two bytes
    // (CRC(data) XOR B), so B follows from the one 16-bit value whose two-byte CRC is 0x1234.
    auto first = patternBytes (2048, 99);
    const std::uint16_t prefix = zeq::calcCRC (first.data(), 2046);
    std::uint16_t v = 0;
    for (std::uint32_t candidate = 0; candidate < 0x10000; ++candidate)
    {
        const unsigned char two[] = { static_cast<unsigned char> (candidate >> 8),
                                      static_cast<unsigned char> (candidate) };
        if (zeq::calcCRC (two, 2) == 0x1234)
        {
            v = static_cast<std::uint16_t> (candidate);
            break;
        }
    }
    first[2046] = static_cast<std::uint8_t> ((v ^ prefix) >> 8);
    first[2047] = static_cast<std::uint8_t> (v ^ prefix);
    ASSERT_EQ (zeq::calcCRC (first.data(), 2048), 0x1234);

    Sections s;
    s[0] = { first, 0x1A2B, true };
    s[6] = { patternBytes (1000000 - 2048, 7), 0x0007, false };
    writeUpdate (s, "123");

    auto device = plugDevice();
    createSession();
    EXPECT_EQ (session->updTotalLength, 1000000);
    EXPECT_EQ (runUpdate (30000), zeq::seqComplete);

    const auto packets = sentPackets();
    ASSERT_FALSE (packets.empty());
    const auto& start = packets.front().bytes;
    ASSERT_EQ (start.size(), 1024u);

    const std::vector<std::uint8_t> head (start.begin(), start.begin() + 10);
    EXPECT_EQ (head, (std::vector<std::uint8_t> { 0xF0, 0x00, 0x01, 0x02, 0x03, 0x00, 0x40, 0x42, 0x0F, 0x00 }));
    const std::vector<std::uint8_t> record1 (start.begin() + 10, start.begin() + 21);
    EXPECT_EQ (record1,
               (std::vector<std::uint8_t> { 0x81, 0x01, 0x0A, 0x02, 0x0B, 0x00, 0x08, 0x00, 0x00, 0x34, 0x12 }));
    EXPECT_TRUE (std::all_of (start.begin() + 87, start.end(), [] (std::uint8_t b) { return b == 0; }));

    const auto report = device->report();
    EXPECT_TRUE (report.accepted());
    ASSERT_EQ (report.sessions.size(), 1u);
    EXPECT_EQ (report.sessions.front().totalLength, 1000000u);
    expectAcceptedSectionsIntact (report.sessions.front(), sections);
    EXPECT_EQ (report.sessions.front().sections[6].blocksReceived, 975); // ceil(997952 / 1024)
}

//==============================================================================
// A section of 1025 bytes travels as two blocks; the second carries one data byte and 1023 bytes
// of 0xFF. Declined sections send nothing, and the next accepted section still comes from its own
// place in the file.
TEST_F (SessionTransfer, BlocksArePaddedAndDeclinedSectionsSendNothing)
{
    writeUpdate (sectionsOfLengths ({ 300, 2000, 1025, 700, 0, 0, 0 }));
    auto device = plugDevice (planWith ({}, { 1, 2 }));
    createSession();
    ASSERT_EQ (runUpdate(), zeq::seqComplete);

    const auto packets = sentPackets();
    const auto report = device->report();
    ASSERT_EQ (packets.size(), report.packets.size());

    std::vector<std::vector<std::uint8_t>> section3, section4;
    for (std::size_t i = 0; i < packets.size(); ++i)
    {
        const auto& step = report.packets[i].step;
        EXPECT_FALSE (step.kind == StepKind::block && (step.section == 1 || step.section == 2))
            << "a block of a declined section was sent";
        if (step.kind == StepKind::block && step.section == 3)
            section3.push_back (packets[i].bytes);
        if (step.kind == StepKind::block && step.section == 4)
            section4.push_back (packets[i].bytes);
    }

    ASSERT_EQ (section3.size(), 2u);
    EXPECT_TRUE (std::equal (sections[2].data.begin(), sections[2].data.begin() + 1024, section3[0].begin()));
    EXPECT_EQ (section3[1][0], sections[2].data[1024]);
    EXPECT_TRUE (std::all_of (section3[1].begin() + 1, section3[1].end(), [] (std::uint8_t b) { return b == 0xFF; }));

    ASSERT_EQ (section4.size(), 1u);
    EXPECT_TRUE (std::equal (sections[3].data.begin(), sections[3].data.end(), section4[0].begin()));
    EXPECT_TRUE (std::all_of (section4[0].begin() + 700, section4[0].end(), [] (std::uint8_t b) { return b == 0xFF; }));

    expectAcceptedSectionsIntact (report.sessions.front(), sections);
}

//==============================================================================
// A device busy three times receives four finish requests; the progress the view shows follows
// byte 1 of every reply: before each block the previous block's percentage, before each further
// finish request the percentage of the last busy reply, and at the end that of the final reply.
TEST_F (SessionTransfer, BusyThreeTimesThenFinishedProgressFollowsTheDevice)
{
    // Sections 2 and 3 declined, so the device's own percentage stops short of 100 before the
    // finish and the busy replies step it up from there.
    writeUpdate (sectionsOfLengths ({ 3000, 2000, 2000, 1000, 0, 0, 1000 }));
    auto device = plugDevice (planWith ({}, { 2, 3 }, 3));
    createSession();
    ASSERT_EQ (runUpdate(), zeq::seqComplete);

    const auto packets = sentPackets();
    const auto report = device->report();
    ASSERT_EQ (packets.size(), report.packets.size());
    EXPECT_EQ (report.sessions.front().finishRequests, 4);
    EXPECT_TRUE (report.accepted());

    // The last four packets are the finish requests: three answered busy, then finished.
    const auto n = packets.size();
    ASSERT_GE (n, 4u);
    const auto finish = zeq::transfer::makeFinishRequest();
    for (std::size_t i = n - 4; i < n; ++i)
    {
        EXPECT_EQ (packets[i].bytes, std::vector<std::uint8_t> (finish.begin(), finish.end()));
        EXPECT_EQ (*report.packets[i].reply, i + 1 < n ? 0xF7 : 0xFC);
    }

    // Progress before each packet: 0 at first, then byte 1 of the previous block reply, then of
    // the previous finish reply.
    double expected = 0.0;
    std::vector<double> busyProgress;
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto& record = report.packets[i];
        if (record.step.kind == StepKind::block || (record.step.kind == StepKind::finish && record.step.poll > 0))
        {
            EXPECT_DOUBLE_EQ (packets[i].progressAtSend, expected) << "before packet " << i;
        }
        if (record.step.kind == StepKind::block || record.step.kind == StepKind::finish)
            expected = record.progress / 100.0;
        if (record.step.kind == StepKind::finish)
            busyProgress.push_back (expected);
    }
    EXPECT_DOUBLE_EQ (shown().progress, expected);
    EXPECT_DOUBLE_EQ (shown().progress, 1.0);

    // The device's figures really moved, so the checks above could tell them apart.
    ASSERT_EQ (busyProgress.size(), 4u);
    EXPECT_LT (busyProgress[0], busyProgress[1]);
    EXPECT_LT (busyProgress[1], busyProgress[2]);
    EXPECT_LT (busyProgress[2], busyProgress[3]);
}

//==============================================================================
// A block answered after its 2000 ms: the finish request still goes out, and even the device's
// 0xFC ends in seqError. The late reply, arriving after the end, changes nothing.
TEST_F (SessionTransfer, LateBlockStillFinishesAndFails)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    auto device = plugDevice (
        planWith ({ fault (StepKind::block, 4, 0, FaultKind::lateReply, 0, std::chrono::milliseconds (2600)) }));
    createSession();

    EXPECT_EQ (runUpdate(), zeq::seqError);
    EXPECT_EQ (traceOf (device->report()),
               "start:F8 sec1:F9 blk1.0:FB sec2:F9 sec3:F9 blk3.0:FB sec4:F9 blk4.0:F9 fin:FC");

    EXPECT_TRUE (pumpUntil ([this] { return session->replyChannel.byte (0) == 0xF9; })) << "the late reply never came";
    pumpPending();
    EXPECT_EQ (shown().sequence, zeq::seqError);
}

//==============================================================================
// Unplugged during a data block: the wait ends at once with code 0, the section fails and the
// transfer ends in seqError without sending the rest. The device comes back shortly after, as an
// idle device: a finish request that finds it is refused (the device takes it for nothing it expects), one that does
// not is never sent.
TEST_F (SessionTransfer, UnpluggedDuringBlockFails)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    auto device = plugDevice (
        planWith ({ fault (StepKind::block, 4, 0, FaultKind::unplug, 0, std::chrono::milliseconds (300)) }));
    createSession();

    EXPECT_EQ (runUpdate(), zeq::seqError);
    const auto trace = traceOf (device->report());
    const std::string prefix = "start:F8 sec1:F9 blk1.0:FB sec2:F9 sec3:F9 blk3.0:FB sec4:F9 blk4.0:--";
    EXPECT_EQ (trace.substr (0, prefix.size()), prefix);
    EXPECT_TRUE (trace == prefix || trace == prefix + " unexpected:FD") << trace;
    EXPECT_EQ (device->report().sessions.front().sections[3].blocksReceived, 0);

    // The device is back; the final view stays.
    ASSERT_TRUE (pumpUntil ([&] { return session->currentVersion.load() == 102; }));
    pumpPending();
    EXPECT_EQ (shown().sequence, zeq::seqError);
}

//==============================================================================
// Unplugged for good while answering a section request: that section counts as declined (code 0),
// the next section request goes nowhere and times out after 10 s, then the finish request times
// out after another 10 s: seqError, and nothing more reached the device. The one case here that
// waits for the real time-outs (about 20 s).
TEST_F (SessionTransfer, UnpluggedForGoodDuringSectionRequestTimesOut)
{
    writeUpdate (sectionsOfLengths (smallLengths));
    auto device = plugDevice (planWith ({ fault (StepKind::section, 2, 0, FaultKind::unplug, 0, never) }));
    createSession();

    EXPECT_TRUE (deviceKnown());
    proceed();
    ASSERT_TRUE (session->start());

    ASSERT_TRUE (pumpUntil ([this] { return session->hidCtrl->connection.load() == HidCtrl::connNone; }));
    EXPECT_EQ (shown().sequence, zeq::seqUpdating) << "the view waits for the worker's end";

    EXPECT_TRUE (pumpUntil ([this] { return transferEnded(); }, 30000));
    EXPECT_EQ (shown().sequence, zeq::seqError);
    EXPECT_EQ (traceOf (device->report()), "start:F8 sec1:F9 blk1.0:FB sec2:--");
    EXPECT_EQ (sentPackets().size(), 4u);
}

//==============================================================================
// An empty update sends nothing: a file whose sections are all empty is invalid, so Start never
// shows; and a transfer run with a total length of 0 ends in seqError before the start packet.
TEST_F (SessionTransfer, EmptyUpdateSendsNothing)
{
    writeUpdate (sectionsOfLengths ({ 0, 0, 0, 0, 0, 0, 0 }));
    auto device = plugDevice();
    createSession();
    EXPECT_EQ (session->updFileValid, 0);
    EXPECT_EQ (session->updTotalLength, 0);
    destroySession();

    writeUpdate (sectionsOfLengths (smallLengths));
    createSession();
    ASSERT_EQ (session->updFileValid, 1);
    session->updTotalLength = 0; // as if the sections held nothing

    EXPECT_EQ (runUpdate(), zeq::seqError);
    EXPECT_TRUE (device->report().packets.empty());
    EXPECT_TRUE (sentPackets().empty());
    EXPECT_EQ (host->outputReportCount(), 0u);
}

//==============================================================================
// A reply answers only its own exchange: an input report that arrives during the 100 ms pause
// between finish polls (here a spurious 0xFC with 42 %) must not answer the next finish request;
// the device's own reply to it does.
TEST_F (SessionTransfer, ReportDuringTheFinishPauseDoesNotAnswerTheNextPoll)
{
    // Sections declined, so the device's percentage before the finish differs from its busy one.
    writeUpdate (sectionsOfLengths ({ 3000, 2000, 2000, 1000, 0, 0, 1000 }));
    auto device = plugDevice (planWith ({}, { 2, 3 }, 1));
    createSession();
    ASSERT_TRUE (deviceKnown());
    proceed();
    ASSERT_TRUE (session->start());

    // The first finish request has been answered busy: the worker shows that progress, then
    // pauses before the next poll.
    const auto busyAnswered = [&] {
        const auto report = device->report();
        return ! report.packets.empty() && report.packets.back().step.kind == StepKind::finish
               && report.packets.back().reply.has_value()
               && session->workerProgressNow() == report.packets.back().progress / 100.0;
    };
    ASSERT_TRUE (pumpUntil (busyAnswered, 10000, std::chrono::microseconds (100)));
    const std::uint8_t spurious[64] = { 0xFC, 42 };
    host->sendInputReport (host->deviceOf (device), spurious, sizeof spurious);

    ASSERT_TRUE (pumpUntil ([this] { return transferEnded(); }));
    EXPECT_EQ (shown().sequence, zeq::seqComplete);
    const auto report = device->report();
    EXPECT_EQ (report.sessions.front().finishRequests, 2);
    EXPECT_DOUBLE_EQ (shown().progress, report.packets.back().progress / 100.0);
    EXPECT_NE (shown().progress, 0.42);
}

} // namespace zeq::sessiontest
