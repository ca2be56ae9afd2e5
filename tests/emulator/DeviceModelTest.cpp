// The emulated device from its own side: it takes a correct updater's stream, catches streams that
// lose, repeat, reorder or damage data, reads the start packet byte by byte, follows its fault
// plan, and reports what it received as JSON.
#include "PacketStream.h"
#include "transfer/FirmwareTransfer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace zeq::testing
{
namespace
{
using namespace zeq::emulator;

/** One packet of a stream, labelled by what it is. */
struct Item
{
    int section; // 0 for start and finish
    int block;   // -1 for a section request, -2 start, -3 finish
    Packet packet;
};

// Builds start, sections 1 to 7 in order, then finish. A declined section keeps its request but
// gets no blocks, as with an updater that heeds the device's answer. Blocks are numbered from 0
// within their section, which is how at() finds them.
std::vector<Item> correctStream (const Update& u, const std::set<int>& declined = {})
{
    std::vector<Item> items { { 0, -2, startPacket (u) } };
    for (int k = 1; k <= 7; ++k)
    {
        items.push_back ({ k, -1, sectionRequest (k) });
        if (declined.count (k) != 0)
            continue;
        int i = 0;
        // Section numbers start at 1 while the array starts at 0. A section without data adds only
        // its request.
        for (auto& b : blocksOf (u.sections[static_cast<std::size_t> (k - 1)].data))
            items.push_back ({ k, i++, std::move (b) });
    }
    items.push_back ({ 0, -3, finishRequest() });
    return items;
}

// Returns the first item with these labels, or end() when there is none. Callers use the result
// unchecked, so the item must exist, and the iterator is void after an erase or insert that moves
// its element.
std::vector<Item>::iterator at (std::vector<Item>& items, int section, int block)
{
    return std::find_if (items.begin(), items.end(),
                         [&] (const Item& i) { return i.section == section && i.block == block; });
}

/** Feeds every packet, ignoring the replies (as a faulty updater might); returns the replies. */
std::vector<int> feed (DeviceModel& model, const std::vector<Item>& items)
{
    // The replies stay in step with the items: replies[n] answers items[n], with -1 where the
    // model kept silent. Tests use an item's position to look up its reply.
    std::vector<int> replies;
    for (const auto& i : items)
        replies.push_back (send (model, i.packet));
    return replies;
}

// Chosen around the 1024-byte block: a single byte, an empty section, exactly one and exactly two
// blocks, and one byte more than a block. The sum is 7798. Section 2, with 3000 bytes, takes three
// blocks, the last one partly filler.
const std::array<std::size_t, 7> lengths { 1, 3000, 1024, 0, 2048, 1025, 700 };

//==============================================================================
/** The updater's own transfer against the model, packet for reply, no threads. */
struct DirectLink : zeq::transfer::TransferLink
{
    // Keeps a reference to the model, which must outlive the link, but owns its copy of the image.
    DirectLink (DeviceModel& m, std::vector<std::uint8_t> img)
        : model (m),
          image (std::move (img))
    {
    }

    void setProgress (double) override {}
    // Does not wait, so a transfer that polls a busy device runs through at once.
    void pause (int) override {}
    zeq::transfer::FileRead readUpdateFile (std::uint64_t offset, std::uint32_t length, std::uint8_t* dst) override
    {
        return zeq::transfer::readBytesRange (image, offset, length, dst);
    }
    // The packet must be 1024 bytes long, since that size is passed on whatever the caller's
    // second argument says. The delay in a model's reply is not acted on here; only its first two
    // bytes go back to the transfer.
    zeq::transfer::Reply exchange (const std::uint8_t* packet, int) override
    {
        const auto reply = model.handleOutputReport (packet, 1024);
        // A silent model yields a default Reply, in contrast to the true that marks an answered
        // packet below.
        if (! reply)
            return {};
        return { true, reply->bytes[0], reply->bytes[1] };
    }

    DeviceModel& model;
    std::vector<std::uint8_t> image;
};

// Runs the real builder, validator and transfer against the model, so both sides must agree on the
// packet format. One declined section and two busy answers are part of a normal run and must not
// spoil the result.
TEST (DeviceModelTest, AcceptsTheUpdatersOwnStream)
{
    const auto u = makeUpdate (lengths, 7);
    const auto image = zeq::buildUpdateImage ("123", u.sections);
    SectionTable table;
    int version = 0;
    const int total = zeq::validateUpdateImage (
        image.data(), image.size(), reinterpret_cast<const unsigned char*> (zeq::upd::modelTag), &version, table);
    // The validator returns the sum of the section lengths, 7798 here, and a wrong table would
    // make the rest of the test meaningless.
    ASSERT_EQ (total, static_cast<int> (u.total()));

    FaultPlan plan;
    plan.declinedSections = { 3 };
    plan.finishBusyCount = 2;
    DeviceModel model (0x0123, plan);
    DirectLink link (model, image);
    EXPECT_TRUE (zeq::transfer::runFirmwareTransfer (link, version, total, table, image));

    const auto report = model.report();
    EXPECT_TRUE (report.accepted()) << model.reportJson();
    for (int k = 1; k <= 7; ++k)
    {
        const auto& s = report.sessions[0].sections[static_cast<std::size_t> (k - 1)];
        // The declined section is judged by its state alone, because none of its data was sent;
        // the others must match their source byte for byte.
        if (k == 3)
        {
            EXPECT_EQ (s.state, SectionState::declined);
        }
        else
        {
            EXPECT_TRUE (s.ok() && s.data == u.sections[static_cast<std::size_t> (k - 1)].data) << "section " << k;
        }
    }
    // Two requests are answered busy and the third is answered as finished.
    EXPECT_EQ (report.sessions[0].finishRequests, 3);
}

/** The device acts as it answers: a wrong code is its decision, not a slip the updater and the
    device see differently. Checked with the updater's own transfer. */
struct AnswerCase
{
    const char* name;
    FaultPlan plan;
    // Compared with the transfer's result and with the model's own verdict, so a case also
    // requires that the two sides agree on the outcome.
    bool transferSucceeds;
    // Receives the only session of the run, for the details that the overall result does not show.
    std::function<void (const SessionReport&)> check;
};

void PrintTo (const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

// Makes a plan with a single fault that replaces the reply code at one step. Sections in declined
// are refused by the plan itself, so a case can set the fault against the plan's own decision.
FaultPlan wrongCodeAt (Step step, std::uint8_t code, std::set<int> declined = {})
{
    FaultPlan plan;
    plan.declinedSections = std::move (declined);
    plan.faults.push_back ({ step, FaultKind::wrongCode, code });
    return plan;
}

class DeviceModelAnswerTest : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P (DeviceModelAnswerTest, DeviceFollowsItsOwnAnswer)
{
    const auto& c = GetParam();
    const auto u = makeUpdate (lengths, 13);
    const auto image = zeq::buildUpdateImage ("123", u.sections);
    SectionTable table;
    int version = 0;
    const int total = zeq::validateUpdateImage (
        image.data(), image.size(), reinterpret_cast<const unsigned char*> (zeq::upd::modelTag), &version, table);
    DeviceModel model (0x0100, c.plan);
    DirectLink link (model, image);
    EXPECT_EQ (zeq::transfer::runFirmwareTransfer (link, version, total, table, image), c.transferSucceeds);
    const auto report = model.report();
    // Has to stop the test on failure, because sessions[0] is read below.
    ASSERT_EQ (report.sessions.size(), 1u);
    EXPECT_EQ (report.accepted(), c.transferSucceeds) << model.reportJson();
    c.check (report.sessions[0]);
}

// A section answered with something other than the acknowledgement 0xF9 counts as declined on both
// sides and the update still succeeds. The reverse holds too: section 5 is on the declined list,
// but the fault answers 0xF9 and its data is taken. A busy code, 0xF7, forced on the first finish
// leads to a second request, hence the count of 2. In a block step, index -1 means the section's
// last block.
INSTANTIATE_TEST_SUITE_P (
    DeviceModel, DeviceModelAnswerTest,
    ::testing::Values (
        AnswerCase { "SectionAnsweredWithAnotherCodeIsDeclined", wrongCodeAt ({ StepKind::section, 3 }, 0x00), true,
                     [] (const SessionReport& s) { EXPECT_EQ (s.sections[2].state, SectionState::declined); } },
        AnswerCase { "EmptySectionAnsweredWithAnotherCodeIsDeclined", wrongCodeAt ({ StepKind::section, 4 }, 0xFA),
                     true, [] (const SessionReport& s) { EXPECT_EQ (s.sections[3].state, SectionState::declined); } },
        AnswerCase { "DeclinedSectionAnsweredAckIsTaken", wrongCodeAt ({ StepKind::section, 5 }, 0xF9, { 5 }), true,
                     [] (const SessionReport& s) { EXPECT_TRUE (s.sections[4].ok()); } },
        AnswerCase { "FinishAnsweredBusyIsAskedAgain", wrongCodeAt ({ StepKind::finish, 0, 0, 0 }, 0xF7), true,
                     [] (const SessionReport& s) { EXPECT_EQ (s.finishRequests, 2); } },
        AnswerCase { "StartAnsweredOtherwiseEndsIt", wrongCodeAt ({ StepKind::start }, 0x00), false,
                     [] (const SessionReport& s) { EXPECT_EQ (s.sections[0].requestCount, 0); } },
        AnswerCase { "LastBlockAnsweredAckFailsAndTheFinishAbortsNothing",
                     wrongCodeAt ({ StepKind::block, 2, -1 }, 0xF9), false,
                     [] (const SessionReport& s) {
                         EXPECT_TRUE (s.sections[1].ok()); // the device had all of it
                         // The updater gives up after the unexpected code and never asks for
                         // section 3, yet it still sends the finish request, which the device
                         // records.
                         EXPECT_EQ (s.sections[2].requestCount, 0);
                         EXPECT_TRUE (s.finished);
                     } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
struct StreamCase
{
    const char* name;
    // Edits a correct stream in place, before any packet is sent.
    std::function<void (std::vector<Item>&)> mutate;
    bool accepted;
    // Sought as a substring, so a case can name just the section or also the kind of problem.
    const char* problemMentions; // in the session's problems
};

void PrintTo (const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceModelStreamTest : public ::testing::TestWithParam<StreamCase>
{
};

// The stream is fed to its end whatever the model replies, so detection rests on the model alone
// and not on an updater that would stop at the first error.
TEST_P (DeviceModelStreamTest, CatchesEveryDamagedStream)
{
    const auto& c = GetParam();
    auto items = correctStream (makeUpdate (lengths, 11));
    c.mutate (items);

    DeviceModel model;
    feed (model, items);
    const auto report = model.report();
    EXPECT_EQ (report.accepted(), c.accepted) << model.reportJson();

    // Gathers the problems of each session and those noted outside a session, so a case need not
    // say where the model files its complaint.
    std::string problems;
    for (const auto& s : report.sessions)
        for (const auto& p : s.problems)
            problems += p + "\n";
    for (const auto& p : report.problems)
        problems += p + "\n";
    EXPECT_NE (problems.find (c.problemMentions), std::string::npos) << problems;
}

// Each case damages one thing. Swapping blocks 0 and 1 of section 2 keeps the count right, as both
// are full, so only the CRC can tell. Section 1 holds one byte, which makes byte 1023 of its block
// filler, while byte 100 of section 7 lies within its 700 bytes of data. The repeated block gives
// section 5 three packets where two are due.
INSTANTIATE_TEST_SUITE_P (
    DeviceModel, DeviceModelStreamTest,
    ::testing::Values (
        StreamCase { "Intact", [] (auto&) {}, true, "" },
        StreamCase { "LostBlock", [] (auto& s) { s.erase (at (s, 2, 1)); }, false, "section 2" },
        StreamCase { "LostLastBlock", [] (auto& s) { s.erase (at (s, 6, 1)); }, false, "section 6" },
        StreamCase { "ReorderedBlocks", [] (auto& s) { std::iter_swap (at (s, 2, 0), at (s, 2, 1)); }, false,
                     "section 2: CRC" },
        StreamCase { "RepeatedBlock", [] (auto& s) { s.insert (at (s, 5, 1), *at (s, 5, 0)); }, false, "section 5" },
        StreamCase { "DamagedByte", [] (auto& s) { at (s, 7, 0)->packet[100] ^= 0x01; }, false, "section 7: CRC" },
        StreamCase { "FillerNotFF", [] (auto& s) { at (s, 1, 0)->packet[1023] = 0x00; }, false,
                     "section 1: the last block's filler" },
        StreamCase { "SectionsOutOfOrder",
                     [] (auto& s) {
                         // Section 5 (request and blocks) moved in front of section 4.
                         auto from = at (s, 5, -1), to = at (s, 6, -1);
                         // Copied out before the erase, which invalidates both iterators. Section
                         // 4 is then looked up afresh in the shortened list. The range ends at
                         // section 6's request, so it takes section 5's request and both its
                         // blocks.
                         std::vector<Item> five (from, to);
                         s.erase (from, to);
                         s.insert (at (s, 4, -1), five.begin(), five.end());
                     },
                     false, "section 4 requested after section 5" },
        StreamCase { "SectionNeverRequested", [] (auto& s) { s.erase (at (s, 4, -1)); }, false, "" },
        StreamCase { "FinishWhileBlocksMissing", [] (auto& s) { s.erase (at (s, 7, 0)); }, false,
                     "section 7: finish request after 0 of 1 blocks" },
        StreamCase { "NoFinish", [] (auto& s) { s.pop_back(); }, false, "" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
TEST (DeviceModelTest, StartPacketIsReadFromItsBytes)
{
    // Version 123, total 1000000; section 1: flag set, version 0x1A2B, length 2048, CRC 0x1234;
    // section 2 carries the rest of the total.
    Packet p (1024, 0);
    // Written by hand and not with startPacket, so an error shared by the packet builder and the
    // model cannot hide. Numbers are little-endian: 40 42 0F 00 is 0x000F4240, or 1000000. The
    // section version takes one nibble per byte, so 01 0A 02 0B reads as 0x1A2B. The high bit of
    // 0x81 is the flag and the rest is section number 1.
    const std::uint8_t head[] = { 0xF0, 0x00, 0x01, 0x02, 0x03, 0x00, 0x40, 0x42, 0x0F, 0x00, 0x81,
                                  0x01, 0x0A, 0x02, 0x0B, 0x00, 0x08, 0x00, 0x00, 0x34, 0x12 };
    std::copy (std::begin (head), std::end (head), p.begin());
    // Records are 11 bytes long and start at offset 10, so section 2 begins at 21 and section 7 at
    // 76. Each needs its own number even when empty, or the start would be refused.
    for (int k = 2; k <= 7; ++k)
        p[static_cast<std::size_t> (10 + 11 * (k - 1))] = static_cast<std::uint8_t> (k);
    // The length sits 5 bytes into a record. With 997952 here and 2048 in section 1 the lengths
    // add up to the announced total, which the model checks.
    putLE32 (&p[21 + 5], 1000000 - 2048);

    DeviceModel model;
    EXPECT_EQ (send (model, p), 0xF8);
    const auto s = model.report().sessions.at (0);
    EXPECT_EQ (s.updateVersion, 123);
    EXPECT_EQ (s.totalLength, 1000000u);
    EXPECT_TRUE (s.sections[0].flag);
    EXPECT_EQ (s.sections[0].version, 0x1A2B);
    EXPECT_EQ (s.sections[0].length, 2048u);
    EXPECT_EQ (s.sections[0].crc, 0x1234);
    // 2048 bytes make exactly two blocks of 1024, with no extra block for a remainder of zero.
    EXPECT_EQ (s.sections[0].blocksExpected, 2);
    EXPECT_FALSE (s.sections[1].flag);
    EXPECT_EQ (s.sections[1].length, 1000000u - 2048);
    EXPECT_TRUE (s.problems.empty());
}

struct BadStartCase
{
    const char* name;
    // Position in the 1024-byte start packet of the one byte that is overwritten.
    std::size_t offset;
    std::uint8_t value;
};

void PrintTo (const BadStartCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceModelBadStartTest : public ::testing::TestWithParam<BadStartCase>
{
};

// Takes a valid start packet and spoils a single byte. The refused start still leaves a session
// record carrying its problem, but opens nothing: the section request that follows is an error
// too.
TEST_P (DeviceModelBadStartTest, IsRefusedAndNoSectionFollows)
{
    auto p = startPacket (makeUpdate (lengths, 3));
    p[GetParam().offset] = GetParam().value;

    DeviceModel model;
    EXPECT_EQ (send (model, p), protocol::replyError);
    EXPECT_EQ (send (model, sectionRequest (1)), protocol::replyError);
    EXPECT_FALSE (model.report().sessions.at (0).problems.empty());
    EXPECT_FALSE (model.report().problems.empty()); // the section request came outside a session
}

// Offset 3 is the second version digit and offset 6 the low byte of the total, which is 0x76 for
// 7798 and so differs from 0xEE. Offset 12 is a version nibble of the first record and offset 21
// the number of the second, where 2 is due. The last record ends at offset 86, so byte 600 must be
// zero.
INSTANTIATE_TEST_SUITE_P (DeviceModel, DeviceModelBadStartTest,
                          ::testing::Values (BadStartCase { "VersionDigitAboveNine", 3, 10 },
                                             BadStartCase { "TotalLengthDiffers", 6, 0xEE },
                                             BadStartCase { "RecordNamesAnotherSection", 21, 0x03 },
                                             BadStartCase { "VersionNibbleAbove15", 12, 16 },
                                             BadStartCase { "ByteAfterTheRecords", 600, 1 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// One byte short and no data at all: both get an error reply and both are recorded, so a malformed
// packet leaves a trace in the report.
TEST (DeviceModelTest, PacketsOfAnotherSizeAreRefused)
{
    DeviceModel model;
    const auto p = startPacket (makeUpdate (lengths, 3));
    EXPECT_EQ (model.handleOutputReport (p.data(), 1023)->bytes[0], protocol::replyError);
    EXPECT_EQ (model.handleOutputReport (nullptr, 0)->bytes[0], protocol::replyError);
    EXPECT_EQ (model.report().packets.size(), 2u);
    EXPECT_EQ (model.report().packets[0].step.kind, StepKind::unexpected);
}

//==============================================================================
/** A fault fires on its step and only there. */
struct FaultCase
{
    const char* name;
    StepFault fault;
    // Labels as in Item, which differ from those in the fault's step: there -1 means the last
    // block, here it means the section request.
    int section, block; // the item it hits
    int expectedReply;  // -1: silent
    // Carried in the reply for the transport to apply; the model itself does not wait.
    std::chrono::milliseconds expectedDelay;
};

void PrintTo (const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceModelFaultTest : public ::testing::TestWithParam<FaultCase>
{
};

// Sends the whole stream on past the fault. Other packets are checked only for an undelayed reply
// and not for its code, since a wrong answer at the start or in a section can change what the
// model says to later packets.
TEST_P (DeviceModelFaultTest, FiresOnItsStep)
{
    const auto& c = GetParam();
    FaultPlan plan;
    plan.faults.push_back (c.fault);
    DeviceModel model (0x0100, plan);
    const auto items = correctStream (makeUpdate (lengths, 5));

    int faults = 0;
    for (const auto& i : items)
    {
        const auto reply = model.handleOutputReport (i.packet.data(), i.packet.size());
        if (i.section == c.section && i.block == c.block)
        {
            EXPECT_EQ (reply ? reply->bytes[0] : -1, c.expectedReply);
            if (reply)
            {
                EXPECT_EQ (reply->delay, c.expectedDelay);
            }
        }
        else
        {
            EXPECT_TRUE (reply.has_value() && reply->delay.count() == 0);
        }
    }
    // Also counts the faults the model recorded, so one that fired a second time without changing
    // the reply would still be caught.
    for (const auto& p : model.report().packets)
        faults += p.fault.empty() ? 0 : 1;
    EXPECT_EQ (faults, 1);
}

using std::chrono::milliseconds;
// Section 7 has 700 bytes and therefore a single block, so the step's last block (-1) is the item
// labelled 0. The late reply keeps its normal code 0xFC and only gains the 2500 ms.
INSTANTIATE_TEST_SUITE_P (
    DeviceModel, DeviceModelFaultTest,
    ::testing::Values (FaultCase { "WrongCodeOnLastBlockOfSection7",
                                   { { StepKind::block, 7, -1, 0 }, FaultKind::wrongCode, 0xFB },
                                   7,
                                   0,
                                   0xFB,
                                   milliseconds (0) },
                       FaultCase { "WrongCodeOnStart",
                                   { { StepKind::start, 0, 0, 0 }, FaultKind::wrongCode, 0x00 },
                                   0,
                                   -2,
                                   0x00,
                                   milliseconds (0) },
                       FaultCase { "SilentOnSecondBlock",
                                   { { StepKind::block, 2, 1, 0 }, FaultKind::noReply },
                                   2,
                                   1,
                                   -1,
                                   milliseconds (0) },
                       FaultCase { "SilentOnSectionRequest",
                                   { { StepKind::section, 6, 0, 0 }, FaultKind::noReply },
                                   6,
                                   -1,
                                   -1,
                                   milliseconds (0) },
                       FaultCase { "LateOnFinish",
                                   { { StepKind::finish, 0, 0, 0 }, FaultKind::lateReply, 0, milliseconds (2500) },
                                   0,
                                   -3,
                                   0xFC,
                                   milliseconds (2500) }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Sections 2 and 7 are declined and the finish is polled by hand, so that both bytes of each reply
// can be followed.
TEST (DeviceModelTest, DeclinesChosenSectionsAndStaysBusyAsToldWithRisingProgress)
{
    const auto u = makeUpdate (lengths, 9);
    FaultPlan plan;
    plan.declinedSections = { 2, 7 };
    plan.finishBusyCount = 3;
    DeviceModel model (0x0100, plan);

    auto items = correctStream (u, plan.declinedSections);
    items.pop_back(); // finish below, polled by hand
    const auto replies = feed (model, items);
    // Positions in items serve as indexes into replies, because feed adds one reply for each item.
    EXPECT_EQ (replies[static_cast<std::size_t> (at (items, 2, -1) - items.begin())], protocol::replyDecline);
    EXPECT_EQ (replies[static_cast<std::size_t> (at (items, 7, -1) - items.begin())], protocol::replyDecline);

    std::vector<int> codes, progress;
    // Four polls for a busy count of 3: three answers of 0xF7, then 0xFC. Progress may repeat
    // between polls but not fall, and must end at 100.
    for (int poll = 0; poll < 4; ++poll)
    {
        const auto reply = model.handleOutputReport (finishRequest().data(), 1024);
        ASSERT_TRUE (reply);
        codes.push_back (reply->bytes[0]);
        progress.push_back (reply->bytes[1]);
    }
    EXPECT_EQ (codes, (std::vector<int> { 0xF7, 0xF7, 0xF7, 0xFC }));
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));
    EXPECT_EQ (progress.back(), 100);
    EXPECT_TRUE (model.report().accepted()) << model.reportJson();

    // During the data, byte 1 is the share of the announced total received so far.
    const auto packets = model.report().packets;
    // The model records packets in the order they came, and the items were sent first, so an
    // item's position is also its index in the report.
    const auto lastOfSection6 = static_cast<std::size_t> (at (items, 6, 1) - items.begin());
    const std::uint32_t sent = 1 + 1024 + 0 + 2048 + 1025; // sections 1, 3, 4, 5, 6
    // The total includes the declined sections: 4098 of 7798 bytes gives 52 after integer
    // division, so the data phase ends well short of 100.
    EXPECT_EQ (packets[lastOfSection6].progress, sent * 100 / u.total());
}

/** Records the model's unplug and restart requests, as a transport does. */
struct FakeTransport : DeviceTransport
{
    struct Restart
    {
        std::chrono::milliseconds after, away;
        std::uint16_t releaseNumber;
    };

    // Only notes the request. Nothing is unplugged, and a test plays the device's return by
    // calling onPlugged itself.
    void requestUnplug (std::chrono::milliseconds after) override { requests.push_back (after); }
    void requestRestart (std::chrono::milliseconds after, std::chrono::milliseconds away,
                         std::uint16_t releaseNumber) override
    {
        restarts.push_back ({ after, away, releaseNumber });
    }
    std::vector<std::chrono::milliseconds> requests;
    std::vector<Restart> restarts;
};

// The device goes away at the second block of section 2. That packet gets no reply, the transport
// is asked for the unplug, and the session ends with the connection, so a later section request
// finds none.
TEST (DeviceModelTest, UnplugsAtItsStepAndStartsOverWhenPluggedAgain)
{
    FaultPlan plan;
    plan.faults.push_back ({ { StepKind::block, 2, 1, 0 }, FaultKind::unplug, 0, milliseconds (250) });
    DeviceModel model (0x0100, plan);
    FakeTransport transport;
    model.setTransport (&transport);

    const auto u = makeUpdate (lengths, 4);
    auto items = correctStream (u);
    const auto unplugAt = at (items, 2, 1);
    // Each packet before the fault must be answered; a silence here would mean that the fault
    // fired too early.
    for (auto i = items.begin(); i != unplugAt; ++i)
        ASSERT_NE (send (model, i->packet), -1);
    EXPECT_EQ (send (model, unplugAt->packet), -1);
    ASSERT_EQ (transport.requests.size(), 1u);
    EXPECT_EQ (transport.requests[0], milliseconds (250));

    model.onPlugged();
    EXPECT_EQ (send (model, sectionRequest (3)), protocol::replyError); // no session any more
    const auto report = model.report();
    // Index 1 is section 2, which was open when the device left and is therefore marked as
    // aborted, not as failed or still running.
    EXPECT_EQ (report.sessions[0].sections[1].state, SectionState::aborted);
    EXPECT_EQ (report.sessions[0].sections[1].blocksReceived, 1); // the unplugging packet was not taken
    EXPECT_FALSE (report.sessions[0].accepted());

    // A new start begins a new session that can succeed.
    model.clearRecords();
    // The same stream passes the faulty step again and is answered this time, so the fault is
    // spent after firing once. The records were cleared first because the aborted session would
    // otherwise count against the verdict.
    for (const auto& i : correctStream (u))
        ASSERT_NE (send (model, i.packet), -1);
    EXPECT_TRUE (model.report().accepted()) << model.reportJson();
    // The transport is declared after the model and so destroyed before it; detaching it leaves
    // the model no pointer to a dead object.
    model.setTransport (nullptr);
}

// Writes the report to a file and reads it back with an independent parser, so both the file and
// its fields are checked.
TEST (DeviceModelTest, JsonReportTellsWhatWasReceivedAndChecked)
{
    FaultPlan plan;
    plan.declinedSections = { 2 };
    DeviceModel model (0x0470, plan);
    const auto items = correctStream (makeUpdate (lengths, 6), plan.declinedSections);
    feed (model, items);

    const std::string path = ::testing::TempDir() + "device-model-report.json";
    ASSERT_TRUE (model.writeReportJson (path));
    std::ifstream in (path);
    const auto j = nlohmann::json::parse (in);
    // Removed before the checks, so a failed assertion does not leave the file behind.
    std::remove (path.c_str());

    EXPECT_EQ (j["releaseNumber"], 0x0470);
    EXPECT_TRUE (j["accepted"].get<bool>());
    // Declined sections send no blocks, and the item list leaves them out as well, so the counts
    // must be equal.
    ASSERT_EQ (j["packets"].size(), items.size());
    EXPECT_EQ (j["packets"][0]["step"], "start");
    EXPECT_EQ (j["packets"][0]["reply"], 0xF8);
    EXPECT_EQ (j["packets"][0]["head"].get<std::string>().substr (0, 5), "f0 00");
    const auto& sections = j["sessions"][0]["sections"];
    // The JSON array starts at 0: index 1 is section 2, declined after its one request, and index
    // 5 is section 6, whose 1025 bytes need two blocks.
    EXPECT_EQ (sections[1]["state"], "declined");
    EXPECT_EQ (sections[1]["requests"], 1);
    EXPECT_EQ (sections[5]["blocksReceived"], 2);
    EXPECT_TRUE (sections[5]["crcOk"].get<bool>());
    EXPECT_EQ (sections[5]["receivedCrc"], sections[5]["crc"]);

    // A file that cannot be opened is reported by the return value.
    EXPECT_FALSE (model.writeReportJson ("/nonexistent-folder/report.json"));
}
//==============================================================================
/** The restart after an update: asked of the transport on the "finished" reply only, with the
    update's version as the release number it comes back with (or the old one), which the model
    takes when the transport brings it back. */
struct RestartCase
{
    const char* name;
    RestartPlan restart;
    FaultPlan faults;
    // At most three decimal digits, as the test formats it into a four-character buffer that
    // includes the terminator.
    int version;
    bool transferSucceeds;
    int releaseAfter; ///< -1: no restart is asked for
};

void PrintTo (const RestartCase& c, std::ostream* os)
{
    *os << c.name;
}

// The leading true switches the restart on. A default RestartPlan leaves it off, which the case
// without a plan relies on.
RestartPlan restartPlan (milliseconds after, milliseconds away, bool keepsOldRelease = false)
{
    return RestartPlan { true, after, away, keepsOldRelease };
}

class DeviceModelRestartTest : public ::testing::TestWithParam<RestartCase>
{
};

// Follows a restart through its stages: requested on the finished reply, away with the old release
// number, then back with the new one. A case that expects no restart returns early, after showing
// that a plain replug keeps 0x0102.
TEST_P (DeviceModelRestartTest, RestartsAfterTheFinishedReplyOnly)
{
    const auto& c = GetParam();
    const auto u = makeUpdate (lengths, 17, c.version);
    char versionText[4];
    // Pads to three digits, so version 9 would become "009" and each digit keeps its place in the
    // image.
    std::snprintf (versionText, sizeof versionText, "%03d", c.version);
    const auto image = zeq::buildUpdateImage (versionText, u.sections);
    SectionTable table;
    int version = 0;
    const int total = zeq::validateUpdateImage (
        image.data(), image.size(), reinterpret_cast<const unsigned char*> (zeq::upd::modelTag), &version, table);
    ASSERT_EQ (version, c.version);

    DeviceModel model (0x0102, c.faults, c.restart);
    FakeTransport transport;
    model.setTransport (&transport);
    DirectLink link (model, image);
    EXPECT_EQ (zeq::transfer::runFirmwareTransfer (link, version, total, table, image), c.transferSucceeds);

    if (c.releaseAfter < 0)
    {
        EXPECT_TRUE (transport.restarts.empty());
        EXPECT_TRUE (model.report().restarts.empty());
        model.onPlugged();
        EXPECT_EQ (model.releaseNumber(), 0x0102);
        // The early return needs its own detach, because the transport is destroyed before the
        // model on this path too.
        model.setTransport (nullptr);
        return;
    }

    ASSERT_EQ (transport.restarts.size(), 1u);
    EXPECT_EQ (transport.restarts[0].after, c.restart.after);
    EXPECT_EQ (transport.restarts[0].away, c.restart.away);
    EXPECT_EQ (transport.restarts[0].releaseNumber, c.releaseAfter);
    // Away: the old release until the transport brings it back.
    EXPECT_EQ (model.releaseNumber(), 0x0102);
    auto report = model.report();
    ASSERT_EQ (report.restarts.size(), 1u);
    // An empty time marks a restart that was requested but not yet completed; it is filled in by
    // onPlugged below.
    EXPECT_FALSE (report.restarts[0].backAtMs.has_value());

    model.onPlugged();
    EXPECT_EQ (model.releaseNumber(), c.releaseAfter);
    // The earlier report is a snapshot, so it is fetched again to see what the plug changed.
    report = model.report();
    EXPECT_EQ (report.releaseNumber, c.releaseAfter);
    ASSERT_EQ (report.restarts.size(), 1u);
    EXPECT_EQ (report.restarts[0].session, 0);
    EXPECT_EQ (report.restarts[0].releaseNumber, c.releaseAfter);
    ASSERT_TRUE (report.restarts[0].backAtMs.has_value());
    // Only the order of the two times is checked, as both may fall within the same millisecond.
    EXPECT_GE (*report.restarts[0].backAtMs, report.restarts[0].finishedAtMs);
    EXPECT_TRUE (report.accepted()) << model.reportJson();

    const auto j = nlohmann::json::parse (model.reportJson());
    EXPECT_EQ (j["releaseNumber"], c.releaseAfter);
    ASSERT_EQ (j["restarts"].size(), 1u);
    EXPECT_EQ (j["restarts"][0]["releaseNumber"], c.releaseAfter);
    EXPECT_EQ (j["restarts"][0]["session"], 0);
    EXPECT_TRUE (j["restarts"][0]["backAtMs"].is_number());

    // Once back it is a fresh device: the next plug changes nothing more.
    model.onPlugged();
    EXPECT_EQ (model.report().restarts.size(), 1u);
    EXPECT_EQ (model.releaseNumber(), c.releaseAfter);
    model.setTransport (nullptr);
}

FaultPlan busyTwice()
{
    FaultPlan plan;
    plan.finishBusyCount = 2;
    return plan;
}

// The release number takes one hex digit for each decimal digit: version 907 becomes 0x0907, not
// 0x038B, and its middle zero must survive. With two busy answers the single restart must belong
// to the final reply. The last two cases fail at a data block and at the finish itself, and
// neither may lead to a restart.
INSTANTIATE_TEST_SUITE_P (
    DeviceModel, DeviceModelRestartTest,
    ::testing::Values (RestartCase { "ComesBackWithTheUpdatesVersion",
                                     restartPlan (milliseconds (50), milliseconds (200)),
                                     {},
                                     123,
                                     true,
                                     0x0123 },
                       RestartCase { "EveryDigitIsOneBcdDigit",
                                     restartPlan (milliseconds (0), milliseconds (0)),
                                     {},
                                     907,
                                     true,
                                     0x0907 },
                       RestartCase { "KeepsItsOldRelease",
                                     restartPlan (milliseconds (0), milliseconds (500), true),
                                     {},
                                     123,
                                     true,
                                     0x0102 },
                       RestartCase { "AfterTheBusyAnswersOnly", restartPlan (milliseconds (0), milliseconds (10)),
                                     busyTwice(), 123, true, 0x0123 },
                       RestartCase { "NotWithoutThePlan", {}, {}, 123, true, -1 },
                       RestartCase { "NotAfterAFailedTransfer", restartPlan (milliseconds (0), milliseconds (10)),
                                     wrongCodeAt ({ StepKind::block, 2, 0 }, 0xFD), 123, false, -1 },
                       RestartCase { "NotAfterAFinishAnsweredWithAFailure",
                                     restartPlan (milliseconds (0), milliseconds (10)),
                                     wrongCodeAt ({ StepKind::finish, 0, 0, 0 }, 0xFD), 123, false, -1 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Each digit fills four bits, so { 1, 2, 3 } gives 0x0123 and leading zeros keep their place: { 0,
// 0, 9 } gives 0x0009. With three digits the top nibble stays 0.
TEST (DeviceModelTest, VersionDigitsBecomeBcdReleaseNumbers)
{
    EXPECT_EQ (releaseNumberOfVersion ({ 1, 2, 3 }), 0x0123);
    EXPECT_EQ (releaseNumberOfVersion ({ 0, 0, 9 }), 0x0009);
    EXPECT_EQ (releaseNumberOfVersion ({ 9, 9, 9 }), 0x0999);
}
} // namespace
} // namespace zeq::testing
