/*
 * Checks the byte layout of the start packet, the order and outcome of whole transfers, and the
 * reading of byte ranges from a real file. A transfer test builds an UpdateFixture, sets up a
 * ScriptedLink with altered replies, declined sections or other file contents, and then calls run;
 * the link's labels, reads and event log are compared with expected text afterwards. The set-up
 * has to be complete before run, which goes through the entire transfer in one call. Where
 * failures matter, a RecordingObserver turns the reported steps into text. The link counts blocks
 * and finish requests from 0 and the observer from 1, so "blk1.0" and "blk1.1/2" are the same
 * block.
 */
#include "RecordingObserver.h"
#include "ScriptedLink.h"

#include "transfer/FirmwareTransfer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace zeq;
using namespace zeq::transfer;
using namespace zeq::transfer::testing;

namespace
{
// A reply that did not arrive within its time-out. It is not the same as code (0), which is a wait
// that ended with a cleared buffer: a section request answered by code (0) is a decline, while one
// without a reply ends the transfer in error.
constexpr Reply noReply {};
// pct is the percentage carried in the reply's second byte; the transfer shows it as progress, so
// 45 appears as 0.45.
Reply code (std::uint8_t c, std::uint8_t pct = 0)
{
    return { true, c, pct };
}

// The version, table and image always come from the fixture, as the checked state of the update.
// What the link serves as the file can differ from it, which is how the tests for changed files
// work.
bool run (ScriptedLink& link, const UpdateFixture& f, TransferObserver* observer = nullptr)
{
    return runFirmwareTransfer (link, f.version, f.total, f.table, f.image, observer);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Start packet

TEST (StartPacket, WorkedExample)
{
    SectionTable table;
    table.sectionFlag[0] = 1;
    table.sectionVersion[0] = 0x1A2B;
    table.sectionLength[0] = 2048;
    table.sectionCrc[0] = 0x1234;

    const Packet p = makeStartPacket (123, 1000000, table);

    // Version 123 is split into the digits 1, 2, 3 at bytes 2 to 4. The total 1000000 is
    // 0x000F4240, sent lowest byte first from byte 6: 40 42 0F 00.
    const std::uint8_t head[] = { 0xF0, 0x00, 0x01, 0x02, 0x03, 0x00, 0x40, 0x42, 0x0F, 0x00 };
    // 0x81 is section number 1 with the flag in the top bit. The version 0x1A2B takes four bytes,
    // one hex digit in each; the length 2048 (0x800) and the CRC follow, lowest byte first.
    const std::uint8_t record1[] = { 0x81, 0x01, 0x0A, 0x02, 0x0B, 0x00, 0x08, 0x00, 0x00, 0x34, 0x12 };
    EXPECT_TRUE (std::equal (std::begin (head), std::end (head), p.begin()));
    EXPECT_TRUE (std::equal (std::begin (record1), std::end (record1), p.begin() + 10));
    // Empty sections 2..7: only the section number; everything after the seventh record is 0.
    for (int k = 2; k <= 7; ++k)
    {
        // Records are 11 bytes long and start at byte 10, so section 2 is at 21 and section 7 at
        // 76.
        const std::size_t at = 10 + 11 * static_cast<std::size_t> (k - 1);
        EXPECT_EQ (p[at], k);
        for (std::size_t j = 1; j < 11; ++j)
            EXPECT_EQ (p[at + j], 0) << "section " << k << " byte " << j;
    }
    // 10 + 7 * 11 = 87 is the first byte after the seventh record.
    for (std::size_t j = 87; j < packetSize; ++j)
        ASSERT_EQ (p[j], 0) << j;
}

TEST (StartPacket, VersionDigitsAndEveryRecordAtItsOffset)
{
    const struct
    {
        // Only the last two decimal digits are split off; what remains goes whole into the first
        // byte. Thus 1234 gives 12, 3, 4, and 5 is padded to 0, 0, 5.
        int version;
        std::uint8_t d[3];
    } versions[] = {
        { 5, { 0, 0, 5 } },
        { 100, { 1, 0, 0 } },
        { 999, { 9, 9, 9 } },
        { 1234, { 12, 3, 4 } },
    };
    SectionTable table;
    // The values differ from section to section, so a record written at another section's place is
    // noticed.
    for (int s = 0; s < 7; ++s)
    {
        table.sectionFlag[s] = static_cast<std::uint8_t> (s % 2);
        table.sectionVersion[s] = static_cast<std::uint16_t> (0xF0E1 - s * 0x1111);
        // Adding at most 6 to the low byte 0xD4 causes no carry, so the top byte stays 0xA1 in
        // every record. The CRC works alike: 0xBEEF + 6 is 0xBEF5, and its high byte stays 0xBE.
        table.sectionLength[s] = 0xA1B2C3D4u + static_cast<std::uint32_t> (s);
        table.sectionCrc[s] = static_cast<std::uint16_t> (0xBEEF + s);
    }
    for (const auto& v : versions)
    {
        const Packet p = makeStartPacket (v.version, 0x01020304u, table);
        EXPECT_EQ (p[2], v.d[0]) << v.version;
        EXPECT_EQ (p[3], v.d[1]) << v.version;
        EXPECT_EQ (p[4], v.d[2]) << v.version;
        // Bytes 6 and 9 are the two ends of the total 0x01020304, which is enough to tell the byte
        // order.
        EXPECT_EQ (p[6], 0x04);
        EXPECT_EQ (p[9], 0x01);
        for (int s = 0; s < 7; ++s)
        {
            const std::uint8_t* r = &p[10 + 11 * static_cast<std::size_t> (s)];
            const unsigned ver = table.sectionVersion[s];
            // The flag is set for odd s, that is for sections 2, 4 and 6: section 2 gives 0x82,
            // section 3 plain 0x03.
            EXPECT_EQ (r[0], (s % 2 ? 0x80 : 0) | (s + 1));
            EXPECT_EQ (r[1], ver >> 12);
            EXPECT_EQ (r[2], (ver >> 8) & 15);
            EXPECT_EQ (r[3], (ver >> 4) & 15);
            EXPECT_EQ (r[4], ver & 15);
            EXPECT_EQ (r[5], 0xD4 + s);
            EXPECT_EQ (r[8], 0xA1);
            EXPECT_EQ (r[9], (0xBEEF + s) & 0xFF);
            EXPECT_EQ (r[10], 0xBE);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Whole transfers against the scripted device. The device checks every packet's bytes (blocks
// against the file, padding 0xFF) and time-out; the tests check order and outcome.

TEST (Transfer, FullUpdateSendsEveryPacketInOrder)
{
    // At 1024 bytes a block, these lengths need 1, 1, 2, 0, 3, 2 and 1 blocks. Section 4 is empty
    // but is still requested.
    const UpdateFixture f ({ 1, 1024, 1025, 0, 3000, 2048, 5 });
    ScriptedLink link (f);

    EXPECT_TRUE (run (link, f));
    EXPECT_EQ (link.labels(),
               "start sec1 blk1.0 sec2 blk2.0 sec3 blk3.0 blk3.1 sec4 sec5 blk5.0 blk5.1 blk5.2 "
               "sec6 blk6.0 blk6.1 sec7 blk7.0 fin0");
    // The file is compared whole before the start packet (and must have nothing more), then each
    // section (header, data, CRC) before its request.
    ASSERT_EQ (link.reads.size(), 2u + 7u);
    EXPECT_EQ (link.reads[0], std::make_pair (std::uint64_t { 0 }, static_cast<std::uint32_t> (f.image.size())));
    // This read asks for one byte just past the expected end, the only place where a file that
    // merely grew would show.
    EXPECT_EQ (link.reads[1], std::make_pair (static_cast<std::uint64_t> (f.image.size()), std::uint32_t { 1 }));
    for (int k = 1; k <= 7; ++k)
    {
        // The two reads made before the start packet come first, so section k is at index k + 1.
        const auto& read = link.reads[static_cast<std::size_t> (k + 1)];
        // A section is compared with its 36-byte header in front and its 2-byte CRC behind, hence
        // 36 back from the data and 38 bytes more than its length.
        EXPECT_EQ (read.first, sectionDataOffset (f.table, k) - 36);
        EXPECT_EQ (read.second, f.sections[static_cast<std::size_t> (k - 1)].data.size() + 38);
    }
}

TEST (Transfer, ReportsEachStepTheSectionsTakenAndNoFailure)
{
    const UpdateFixture f ({ 1025, 0, 1, 0, 0, 0, 1 });
    ScriptedLink link (f);
    link.declined = { 3 };
    link.overrides = { { "fin0", code (REPLY_BUSY, 50) } };
    RecordingObserver observer;

    EXPECT_TRUE (run (link, f, &observer));
    // A declined section has its reply code (00) but no "got" entry, while an accepted empty one
    // reports "got" with 0 bytes and no block. The busy reply (F7) is reported as a finish step of
    // its own before FC ends the update.
    EXPECT_EQ (observer.text(),
               "start=F8 sec1=F9 blk1.1/2=F9 blk1.2/2=FB got1:1025 sec2=F9 got2:0 sec3=00 sec4=F9 got4:0 "
               "sec5=F9 got5:0 sec6=F9 got6:0 sec7=F9 blk7.1/1=FE got7:1 fin1=F7 fin2=FC");
    EXPECT_EQ (observer.failures, 0);
}

TEST (Transfer, SectionLengthsGiveWholePaddedBlocks)
{
    // Only section k is accepted; it alone has data.
    const struct
    {
        int k;
        std::size_t length;
        const char* blocks;
    } cases[] = {
        { 2, 0, "" }, // no block, no section-end reply awaited
        { 2, 1, " blk2.0" },
        { 2, 1024, " blk2.0" },        // one block answered 0xFB
        { 2, 1025, " blk2.0 blk2.1" }, // the second carries one byte and 1023 of 0xFF
        { 7, 0, "" },
        { 7, 1024, " blk7.0" }, // answered 0xFE
        { 7, 1025, " blk7.0 blk7.1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("section " + std::to_string (c.k) + " length " + std::to_string (c.length));
        std::array<std::size_t, 7> lengths {};
        lengths[static_cast<std::size_t> (c.k - 1)] = c.length;
        // The filler byte goes into a section that is declined further down, so it adds no block
        // to the expected labels.
        lengths[c.k == 7 ? 0 : 6] = 1; // keep the update non-empty
        const UpdateFixture f (lengths);
        ScriptedLink link (f);
        for (int k = 1; k <= 7; ++k)
            if (k != c.k)
                link.declined.insert (k);

        EXPECT_TRUE (run (link, f));
        std::string expected = "start";
        // Every section is requested, in order; only the accepted one is followed by blocks.
        for (int k = 1; k <= 7; ++k)
            expected += " sec" + std::to_string (k) + (k == c.k ? c.blocks : "");
        EXPECT_EQ (link.labels(), expected + " fin0");

        if (c.length == 1025)
        {
            const auto* last = link.find ("blk" + std::to_string (c.k) + ".1");
            ASSERT_NE (last, nullptr);
            // With 1025 bytes the first block takes bytes 0 to 1023, so the second starts with
            // data[1024] and the remaining 1023 bytes are padding.
            EXPECT_EQ (last->bytes[0], f.sections[static_cast<std::size_t> (c.k - 1)].data[1024]);
            EXPECT_TRUE (std::all_of (last->bytes.begin() + 1, last->bytes.end(), [] (auto b) { return b == 0xFF; }));
        }
    }
}

TEST (Transfer, DeclinedSectionsSendNoDataAndLaterSectionsReadTheirOwnOffsets)
{
    const UpdateFixture f ({ 100, 2000, 3000, 1500, 0, 10, 1024 });
    // Any code other than 0xF9 declines, including a cleared reply buffer (0) and other replies.
    for (const std::uint8_t decline : { 0x00, 0xF8, 0xFB, 0xFC, 0xFF })
    {
        SCOPED_TRACE (int (decline));
        ScriptedLink link (f);
        link.declined = { 3, 5 };
        link.declineCode = decline;

        EXPECT_TRUE (run (link, f));
        // Section 4's blocks are checked byte for byte against its own data by the device.
        EXPECT_EQ (link.labels(),
                   "start sec1 blk1.0 sec2 blk2.0 blk2.1 sec3 sec4 blk4.0 blk4.1 sec5 sec6 blk6.0 sec7 blk7.0 fin0");
        ASSERT_EQ (link.reads.size(), 2u + 7u);
        // Index 2 + 3 skips the two reads at the start and those of sections 1 to 3. Section 3 was
        // compared although it is declined, since the comparison precedes the request, and the
        // offset still counts its full 3038 bytes: 36 + 138 + 2038 + 3038 = 5250.
        EXPECT_EQ (link.reads[2 + 3].first, 36u + (100 + 38) + (2000 + 38) + (3000 + 38));
    }
}

TEST (Transfer, AllSevenDeclinedThenFinishedIsComplete)
{
    const UpdateFixture f ({ 10, 20, 30, 40, 50, 60, 70 });
    ScriptedLink link (f);
    // With no block sent at all, the outcome rests on the finish reply alone, so the finish
    // request must not depend on any section having been taken.
    link.declined = { 1, 2, 3, 4, 5, 6, 7 };

    EXPECT_TRUE (run (link, f));
    EXPECT_EQ (link.labels(), "start sec1 sec2 sec3 sec4 sec5 sec6 sec7 fin0");
}

TEST (Transfer, FailuresAndWhatIsStillSent)
{
    // Section 1: two blocks, 2..5: one block each, 6: one, 7: two.
    const UpdateFixture f ({ 1025, 1, 1, 1, 1, 1024, 2048 });
    // Everything sent before the finish request when no section is declined and nothing fails.
    const std::string all =
        "start sec1 blk1.0 blk1.1 sec2 blk2.0 sec3 blk3.0 sec4 blk4.0 sec5 blk5.0 sec6 blk6.0 sec7 blk7.0 blk7.1";
    // What is sent, and the one failure the transfer reports (kind, codes, time-out, step).
    const struct
    {
        const char* name;
        // Maps a packet's label to the reply that replaces the normal one; packets not listed are
        // answered as usual.
        std::map<std::string, Reply> script;
        std::string labels;
        // A wrong reply is written with the received code first and the expected one second, so
        // "F9!=F8" is F9 where F8 was due. For a missing reply, the number is the time-out in ms:
        // 2000 for a block, 10000 for the other packets.
        const char* failure;
    } cases[] = {
        // The start exchange: error at once, no finish request.
        { "no reply to start", { { "start", noReply } }, "start", "noReply/10000@start" },
        { "start cleared (device gone)", { { "start", code (0) } }, "start", "wrongReply/00!=F8@start" },
        { "start answered wrongly", { { "start", code (REPLY_ACK) } }, "start", "wrongReply/F9!=F8@start" },
        // Inside the section loop: remaining sections abandoned, finish still sent, error even on 0xFC.
        { "no reply to a section request",
          { { "sec2", noReply } },
          "start sec1 blk1.0 blk1.1 sec2 fin0",
          "noReply/10000@sec2" },
        { "late block", { { "blk1.0", noReply } }, "start sec1 blk1.0 fin0", "noReply/2000@blk1.1/2" },
        { "block cleared (device gone)",
          { { "blk4.0", code (0) } },
          "start sec1 blk1.0 blk1.1 sec2 blk2.0 sec3 blk3.0 sec4 blk4.0 fin0",
          "wrongReply/00!=FB@blk4.1/1" },
        { "section end on a middle block",
          { { "blk1.0", code (REPLY_SECTION_END) } },
          "start sec1 blk1.0 fin0",
          "wrongReply/FB!=F9@blk1.1/2" },
        { "ack on a last block",
          { { "blk1.1", code (REPLY_ACK) } },
          "start sec1 blk1.0 blk1.1 fin0",
          "wrongReply/F9!=FB@blk1.2/2" },
        { "last block of 6 answered 0xFE",
          { { "blk6.0", code (REPLY_LAST_SECTION_END) } },
          "start sec1 blk1.0 blk1.1 sec2 blk2.0 sec3 blk3.0 sec4 blk4.0 sec5 blk5.0 sec6 blk6.0 fin0",
          "wrongReply/FE!=FB@blk6.1/1" },
        { "last block of 7 answered 0xFB",
          { { "blk7.1", code (REPLY_SECTION_END) } },
          all + " fin0",
          "wrongReply/FB!=FE@blk7.2/2" },
        { "late block, device then busy",
          { { "blk7.0", noReply }, { "fin0", code (REPLY_BUSY, 50) } },
          "start sec1 blk1.0 blk1.1 sec2 blk2.0 sec3 blk3.0 sec4 blk4.0 sec5 blk5.0 sec6 blk6.0 sec7 blk7.0 fin0 fin1",
          "noReply/2000@blk7.1/2" },
        // The finish exchange.
        { "no reply to finish", { { "fin0", noReply } }, all + " fin0", "noReply/10000@fin1" },
        { "finish cleared (device gone)", { { "fin0", code (0) } }, all + " fin0", "wrongReply/00!=FC@fin1" },
        { "finish answered wrongly", { { "fin0", code (REPLY_ACK) } }, all + " fin0", "wrongReply/F9!=FC@fin1" },
        { "busy, then no reply",
          { { "fin0", code (REPLY_BUSY, 10) }, { "fin1", noReply } },
          all + " fin0 fin1",
          "noReply/10000@fin2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedLink link (f);
        link.overrides = c.script;
        RecordingObserver observer;
        EXPECT_FALSE (run (link, f, &observer));
        EXPECT_EQ (link.labels(), c.labels);
        EXPECT_EQ (observer.failure(), c.failure);
        // The finish request still goes out after a failed section or block, and its outcome must
        // not be reported as a second failure or replace the first.
        EXPECT_EQ (observer.failures, 1) << "only the first failure is reported";
    }
}

TEST (Transfer, FileThatCannotBeReadAgainSendsNothing)
{
    const UpdateFixture f ({ 10, 20, 30, 40, 50, 60, 70 });
    ScriptedLink link (f);
    link.fileOpens = false;
    RecordingObserver observer;

    EXPECT_FALSE (run (link, f, &observer));
    EXPECT_TRUE (link.sent.empty());
    // A file that cannot be opened is told apart from one that opens but holds other or fewer
    // bytes, which is reported as fileChanged.
    EXPECT_EQ (observer.failure(), "fileUnreadable@start");
}

// A stop (a quit) that comes while the file is compared ends the comparison at the next read, as
// the step's exchange would end: nothing more is sent but the finish request after a section, which
// the stopped link answers at once. A file of several comparison reads shows the read it stops at.
TEST (Transfer, AStopDuringTheComparisonEndsItAtTheNextRead)
{
    // The image is a little over 2 MiB, so comparing it takes three reads, and the read past the
    // end makes four. Section 1 with its header and CRC is just over 1 MiB and takes two more.
    const UpdateFixture f ({ 1 << 20, 1 << 20, 300, 0, 0, 0, 1 }); // three 1 MiB reads at the start
    const struct
    {
        const char* name;
        // Reads count from 0, and the one that meets the stop is recorded too. A stop from read 1
        // therefore leaves 2 reads; from read 6, the first of section 2, it leaves 7.
        std::size_t stopFromRead;
        std::size_t reads;
        const char* labels;
        const char* failure;
    } cases[] = {
        { "before the start", 1, 2, "", "noReply/0@start" },
        { "before section 2", 6, 7, "start sec1", "noReply/0@sec2" }, // 4 reads at the start, 2 for section 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedLink link (f);
        link.stopFromRead = c.stopFromRead;
        // Declining section 1 keeps its 1024 blocks out of the labels and leads straight on to
        // section 2's comparison.
        link.declined = { 1 };
        RecordingObserver observer;
        EXPECT_FALSE (run (link, f, &observer));
        EXPECT_EQ (link.reads.size(), c.reads);
        EXPECT_EQ (link.labels(), std::string (c.labels) + (*c.labels != '\0' ? " fin0" : ""));
        EXPECT_EQ (observer.failure(), c.failure);
    }
}

// A file replaced or changed after it was checked: before Start nothing at all is sent; during
// the transfer nothing of the changed section (not even its request), the device is told to
// finish, and the update ends in error. Whatever goes out is the checked bytes.
TEST (Transfer, FileChangedAfterItWasCheckedSendsNothingOfWhatChanged)
{
    const std::array<std::size_t, 7> lengths { 1025, 10, 300, 2000, 0, 5, 1 };
    const UpdateFixture f (lengths);
    // 36 + 1063 + 48 + 338 = 1485. From there the 36-byte header comes first, then 2000 bytes of
    // data and 2 bytes of CRC.
    const std::size_t section4 = 36 + (1025 + 38) + (10 + 38) + (300 + 38); // section 4's header
    const UpdateFixture otherVersion (lengths, 1, "124");
    const UpdateFixture otherData (lengths, 2); // a valid file of the same layout, other bytes

    const auto changed = [&] (std::size_t at) {
        auto bytes = f.image;
        // Flipping one bit always gives a different byte and keeps the file's size, so only a
        // comparison of the contents can notice it.
        bytes[at] ^= 0x01;
        return bytes;
    };
    const auto cut = [&] (std::size_t size) {
        return std::vector<std::uint8_t> (f.image.begin(), f.image.begin() + static_cast<std::ptrdiff_t> (size));
    };
    auto longer = f.image;
    // The first bytes still equal the checked image; only the read past its end finds the extra
    // one.
    longer.push_back (0);

    const std::string upToSection3 = "start sec1 blk1.0 blk1.1 sec2 blk2.0 sec3 blk3.0";
    const struct
    {
        const char* name;
        // The label of the packet during which the file is swapped; empty means it has already
        // changed before the transfer begins.
        const char* changeAfter;
        std::vector<std::uint8_t> file;
        std::string labels;
        const char* failure;
    } cases[] = {
        { "another valid file", "", otherData.image, "", "fileChanged@start" },
        { "another version", "", otherVersion.image, "", "fileChanged@start" },
        { "one byte of section 4's data", "", changed (section4 + 36 + 1500), "", "fileChanged@start" },
        { "shorter", "", cut (f.image.size() - 1), "", "fileChanged@start" },
        { "longer", "", longer, "", "fileChanged@start" },
        { "empty", "", {}, "", "fileChanged@start" },
        // During the transfer: changed while section 3's last block was on its way.
        { "section 4's data, during the transfer", "blk3.0", changed (section4 + 36 + 1500), upToSection3 + " fin0",
          "fileChanged@sec4" },
        { "section 4's CRC, during the transfer", "blk3.0", changed (section4 + 36 + 2000 + 1), upToSection3 + " fin0",
          "fileChanged@sec4" },
        { "section 4's length, during the transfer", "blk3.0", changed (section4 + 32), upToSection3 + " fin0",
          "fileChanged@sec4" },
        { "cut inside section 4, during the transfer", "blk3.0", cut (section4 + 100), upToSection3 + " fin0",
          "fileChanged@sec4" },
        { "another valid file, during the transfer", "blk3.0", otherData.image, upToSection3 + " fin0",
          "fileChanged@sec4" },
        // A change after the last section was compared does not reach the device.
        { "section 1 after section 7 was compared", "sec7", changed (36 + 36 + 5), "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedLink link (f);
        if (*c.changeAfter != '\0')
            link.onPacket = [&] (const std::string& label) {
                // Section 3 was compared before its request, so the swap at "blk3.0" is first met
                // by section 4's comparison. That is why section 4's request is missing from the
                // expected labels.
                if (label == c.changeAfter)
                    link.fileContents = c.file;
            };
        else
            link.fileContents = c.file;
        RecordingObserver observer;

        const bool complete = run (link, f, &observer);
        EXPECT_EQ (observer.failure(), c.failure);
        // A case without a failure only has to complete. Its labels are not compared, so the empty
        // text in the table is no expectation.
        if (*c.failure == '\0')
        {
            EXPECT_TRUE (complete);
            continue;
        }
        EXPECT_FALSE (complete);
        EXPECT_EQ (link.labels(), c.labels);
    }
}

TEST (Transfer, EmptyUpdateSendsNothing)
{
    const UpdateFixture f ({ 1, 0, 0, 0, 0, 0, 0 });
    ScriptedLink link (f);

    // Called directly because run would pass the fixture's own total. The image does hold data
    // here, so it is the total of 0 that ends the transfer.
    EXPECT_FALSE (runFirmwareTransfer (link, f.version, 0, f.table, f.image));
    EXPECT_TRUE (link.sent.empty());
    EXPECT_TRUE (link.reads.empty());
    // Progress is set to 0 even when the update is refused before the file is read.
    EXPECT_EQ (link.eventLog(), "P0");
}

TEST (Transfer, ProgressShowsThePreviousAcceptedBlockThenEachFinishReply)
{
    const UpdateFixture f ({ 2048, 5, 1, 0, 0, 0, 1 });
    ScriptedLink link (f);
    link.declined = { 2 };
    // Default block replies carry 3, 6, 9, 12 %.
    link.overrides = { { "fin0", code (REPLY_BUSY, 10) },
                       { "fin1", code (REPLY_BUSY, 45) },
                       { "fin2", code (REPLY_BUSY, 80) },
                       { "fin3", code (REPLY_FINISHED, 100) } };

    EXPECT_TRUE (run (link, f));
    // Before a block, the percentage from the last accepted block is shown: blk1.0 answers 3,
    // which appears ahead of blk1.1, and blk1.1's 6 waits until blk3.0 because section 2 is
    // declined. The 12 from blk7.0 is never shown, as no block follows. Each finish reply is shown
    // right after it arrives and followed by a 100 ms pause, the last one included.
    EXPECT_EQ (link.eventLog(),
               "P0 start "
               "sec1 P0 blk1.0 P0.03 blk1.1 "
               "sec2 "
               "sec3 P0.06 blk3.0 "
               "sec4 sec5 sec6 "
               "sec7 P0.09 blk7.0 "
               "fin0 P0.1 pause100 fin1 P0.45 pause100 fin2 P0.8 pause100 fin3 P1 pause100");
}

TEST (Transfer, BusyAfterAFailureStillEndsInError)
{
    const UpdateFixture f ({ 1, 1, 1, 1, 1, 1, 1 });
    ScriptedLink link (f);
    // Section 3's missing reply drops sections 4 to 7, but the finish request is still repeated
    // while the device is busy. The final REPLY_FINISHED ends that loop without turning the result
    // into a success.
    link.overrides = { { "sec3", noReply },
                       { "fin0", code (REPLY_BUSY, 20) },
                       { "fin1", code (REPLY_BUSY, 30) },
                       { "fin2", code (REPLY_FINISHED, 100) } };

    EXPECT_FALSE (run (link, f));
    EXPECT_EQ (link.labels(), "start sec1 blk1.0 sec2 blk2.0 sec3 fin0 fin1 fin2");
    // The 100 % of the last finish reply is shown although the transfer failed, so full progress
    // does not mean success; only the return value does.
    EXPECT_EQ (link.progress.back(), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Reading the section data from the file

class UpdateFileRange : public ::testing::Test
{
protected:
    std::filesystem::path path;

    void SetUp() override
    {
        // The test's name is part of the file name, so tests of this fixture do not share a file.
        path = std::filesystem::temp_directory_path()
               / ("zeq-transfer-" + std::to_string (::testing::UnitTest::GetInstance()->random_seed()) + "-"
                  + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".upd");
    }
    // Removing a file that does not exist is not an error for std::filesystem::remove, so the test
    // that never writes one passes through here too.
    void TearDown() override { std::filesystem::remove (path); }

    void write (const std::vector<std::uint8_t>& bytes)
    {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the next read. Opening it empties an existing file, so a second call replaces the
        // contents; binary mode keeps line-end bytes unchanged.
        std::ofstream (path, std::ios::binary)
            .write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    }
};

TEST_F (UpdateFileRange, ReadsWhatTheFileHoldsAndLeavesTheRest)
{
    std::vector<std::uint8_t> file (100);
    // Each byte equals its position, so a read from a wrong offset shows up as wrong values. The
    // values stop at 99 and cannot be confused with the 0xFF filler.
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<std::uint8_t> (i);
    write (file);

    const struct
    {
        std::uint64_t offset;
        std::uint32_t length;
        // The number of bytes the file can supply: 20 bytes from offset 90 of 100 give 10, and an
        // offset at or beyond the end gives 0.
        std::size_t fromFile;
    } cases[] = {
        { 0, 100, 100 }, { 10, 5, 5 }, { 90, 20, 10 }, { 100, 5, 0 }, { 5000, 5, 0 }, { 3, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.offset) + "+" + std::to_string (c.length));
        // One byte longer than the request, so that a write past the requested length would be
        // seen.
        std::vector<std::uint8_t> dst (c.length + 1, 0xFF);
        const auto got = readUpdateFileRange (path.string(), c.offset, c.length, dst.data());
        // Reaching the end of the file early is not an outcome of its own; a caller has to compare
        // count with the length it asked for.
        EXPECT_EQ (got.outcome, FileRead::Outcome::read);
        EXPECT_EQ (got.count, c.fromFile);
        for (std::size_t j = 0; j < dst.size(); ++j)
            EXPECT_EQ (dst[j], j < c.fromFile ? file[static_cast<std::size_t> (c.offset) + j] : 0xFF) << j;
    }
}

TEST_F (UpdateFileRange, MissingFileCannotBeOpened)
{
    std::uint8_t dst[4] = { 0xFF, 0xFF, 0xFF, 0xFF };
    EXPECT_EQ (readUpdateFileRange (path.string(), 0, 4, dst).outcome, FileRead::Outcome::unreadable);
    // A request for 0 bytes still has to open the file, so a missing one is reported even when
    // there is nothing to read and no destination.
    EXPECT_EQ (readUpdateFileRange (path.string(), 0, 0, nullptr).outcome, FileRead::Outcome::unreadable);
    EXPECT_EQ (dst[0], 0xFF);
}

TEST_F (UpdateFileRange, ARealFileShortenedAfterTheCheckStopsTheUpdateBeforeStart)
{
    // The file lost its end after validation: section 2's data stops after 1500 of 3000 bytes.
    const UpdateFixture f ({ 100, 3000, 700, 0, 0, 0, 0 });
    // 72 covers the file's first 36 bytes and section 1's header, 100 its data, and 38 its CRC
    // with section 2's header. Half of section 2's data brings the cut to 1710.
    const std::size_t cut = 72 + 100 + 38 + 1500;
    write ({ f.image.begin(), f.image.begin() + static_cast<std::ptrdiff_t> (cut) });

    ScriptedLink link (f);
    link.filePath = path.string();
    EXPECT_FALSE (run (link, f));
    EXPECT_TRUE (link.sent.empty());

    // The same path with the full contents must succeed, which shows that the cut, not reading
    // from disk, caused the failure above. A new link keeps the packets of the two runs apart.
    write (f.image); // as it was checked
    ScriptedLink again (f);
    again.filePath = path.string();
    EXPECT_TRUE (run (again, f));
}
