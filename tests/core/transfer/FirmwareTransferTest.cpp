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
constexpr Reply noReply {};
Reply code (std::uint8_t c, std::uint8_t pct = 0) { return { true, c, pct }; }

bool run (ScriptedLink& link, const UpdateFixture& f)
{
    return runFirmwareTransfer (link, f.version, f.total, f.table);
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

    const std::uint8_t head[] = { 0xF0, 0x00, 0x01, 0x02, 0x03, 0x00, 0x40, 0x42, 0x0F, 0x00 };
    const std::uint8_t record1[] = { 0x81, 0x01, 0x0A, 0x02, 0x0B, 0x00, 0x08, 0x00, 0x00, 0x34, 0x12 };
    EXPECT_TRUE (std::equal (std::begin (head), std::end (head), p.begin()));
    EXPECT_TRUE (std::equal (std::begin (record1), std::end (record1), p.begin() + 10));
    // Empty sections 2..7: only the section number; everything after the seventh record is 0.
    for (int k = 2; k <= 7; ++k)
    {
        const std::size_t at = 10 + 11 * static_cast<std::size_t> (k - 1);
        EXPECT_EQ (p[at], k);
        for (std::size_t j = 1; j < 11; ++j)
            EXPECT_EQ (p[at + j], 0) << "section " << k << " byte " << j;
    }
    for (std::size_t j = 87; j < packetSize; ++j)
        ASSERT_EQ (p[j], 0) << j;
}

TEST (StartPacket, VersionDigitsAndEveryRecordAtItsOffset)
{
    const struct { int version; std::uint8_t d[3]; } versions[] = {
        { 5, { 0, 0, 5 } }, { 100, { 1, 0, 0 } }, { 999, { 9, 9, 9 } }, { 1234, { 12, 3, 4 } },
    };
    SectionTable table;
    for (int s = 0; s < 7; ++s)
    {
        table.sectionFlag[s] = static_cast<std::uint8_t> (s % 2);
        table.sectionVersion[s] = static_cast<std::uint16_t> (0xF0E1 - s * 0x1111);
        table.sectionLength[s] = 0xA1B2C3D4u + static_cast<std::uint32_t> (s);
        table.sectionCrc[s] = static_cast<std::uint16_t> (0xBEEF + s);
    }
    for (const auto& v : versions)
    {
        const Packet p = makeStartPacket (v.version, 0x01020304u, table);
        EXPECT_EQ (p[2], v.d[0]) << v.version;
        EXPECT_EQ (p[3], v.d[1]) << v.version;
        EXPECT_EQ (p[4], v.d[2]) << v.version;
        EXPECT_EQ (p[6], 0x04);
        EXPECT_EQ (p[9], 0x01);
        for (int s = 0; s < 7; ++s)
        {
            const std::uint8_t* r = &p[10 + 11 * static_cast<std::size_t> (s)];
            const unsigned ver = table.sectionVersion[s];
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
    const UpdateFixture f ({ 1, 1024, 1025, 0, 3000, 2048, 5 });
    ScriptedLink link (f);

    EXPECT_TRUE (run (link, f));
    EXPECT_EQ (link.labels(),
               "start sec1 blk1.0 sec2 blk2.0 sec3 blk3.0 blk3.1 sec4 sec5 blk5.0 blk5.1 blk5.2 "
               "sec6 blk6.0 blk6.1 sec7 blk7.0 fin0");
    EXPECT_EQ (link.sequences, (std::vector<int> { seqUpdating, seqComplete }));
    // The file is read once per accepted section (the empty one included), each at its own offset.
    ASSERT_EQ (link.reads.size(), 7u);
    for (int k = 1; k <= 7; ++k)
    {
        EXPECT_EQ (link.reads[static_cast<std::size_t> (k - 1)].first, sectionDataOffset (f.table, k));
        EXPECT_EQ (link.reads[static_cast<std::size_t> (k - 1)].second, f.sections[static_cast<std::size_t> (k - 1)].data.size());
    }
}

TEST (Transfer, SectionLengthsGiveWholePaddedBlocks)
{
    // Only section k is accepted; it alone has data.
    const struct { int k; std::size_t length; const char* blocks; } cases[] = {
        { 2, 0, "" },                    // no block, no section-end reply awaited
        { 2, 1, " blk2.0" },
        { 2, 1024, " blk2.0" },          // one block answered 0xFB
        { 2, 1025, " blk2.0 blk2.1" },   // the second carries one byte and 1023 of 0xFF
        { 7, 0, "" },
        { 7, 1024, " blk7.0" },          // answered 0xFE
        { 7, 1025, " blk7.0 blk7.1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("section " + std::to_string (c.k) + " length " + std::to_string (c.length));
        std::array<std::size_t, 7> lengths {};
        lengths[static_cast<std::size_t> (c.k - 1)] = c.length;
        lengths[c.k == 7 ? 0 : 6] = 1; // keep the update non-empty
        const UpdateFixture f (lengths);
        ScriptedLink link (f);
        for (int k = 1; k <= 7; ++k)
            if (k != c.k)
                link.declined.insert (k);

        EXPECT_TRUE (run (link, f));
        std::string expected = "start";
        for (int k = 1; k <= 7; ++k)
            expected += " sec" + std::to_string (k) + (k == c.k ? c.blocks : "");
        EXPECT_EQ (link.labels(), expected + " fin0");

        if (c.length == 1025)
        {
            const auto* last = link.find ("blk" + std::to_string (c.k) + ".1");
            ASSERT_NE (last, nullptr);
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
        EXPECT_EQ (link.labels(), "start sec1 blk1.0 sec2 blk2.0 blk2.1 sec3 sec4 blk4.0 blk4.1 sec5 sec6 blk6.0 sec7 blk7.0 fin0");
        ASSERT_EQ (link.reads.size(), 5u);
        EXPECT_EQ (link.reads[2].first, 72u + (100 + 38) + (2000 + 38) + (3000 + 38));
    }
}

TEST (Transfer, AllSevenDeclinedThenFinishedIsComplete)
{
    const UpdateFixture f ({ 10, 20, 30, 40, 50, 60, 70 });
    ScriptedLink link (f);
    link.declined = { 1, 2, 3, 4, 5, 6, 7 };

    EXPECT_TRUE (run (link, f));
    EXPECT_EQ (link.labels(), "start sec1 sec2 sec3 sec4 sec5 sec6 sec7 fin0");
    EXPECT_TRUE (link.reads.empty());
    EXPECT_EQ (link.sequences, (std::vector<int> { seqUpdating, seqComplete }));
}

TEST (Transfer, FailuresAndWhatIsStillSent)
{
    // Section 1: two blocks, 2..5: one block each, 6: one, 7: two.
    const UpdateFixture f ({ 1025, 1, 1, 1, 1, 1024, 2048 });
    const std::string all = "start sec1 blk1.0 blk1.1 sec2 blk2.0 sec3 blk3.0 sec4 blk4.0 sec5 blk5.0 sec6 blk6.0 sec7 blk7.0 blk7.1";
    const struct { const char* name; std::map<std::string, Reply> script; std::string labels; } cases[] = {
        // The start exchange: error at once, no finish request.
        { "no reply to start", { { "start", noReply } }, "start" },
        { "start cleared (device gone)", { { "start", code (0) } }, "start" },
        { "start answered wrongly", { { "start", code (REPLY_ACK) } }, "start" },
        // Inside the section loop: remaining sections abandoned, finish still sent, error even on 0xFC.
        { "no reply to a section request", { { "sec2", noReply } }, "start sec1 blk1.0 blk1.1 sec2 fin0" },
        { "late block", { { "blk1.0", noReply } }, "start sec1 blk1.0 fin0" },
        { "block cleared (device gone)", { { "blk4.0", code (0) } }, "start sec1 blk1.0 blk1.1 sec2 blk2.0 sec3 blk3.0 sec4 blk4.0 fin0" },
        { "section end on a middle block", { { "blk1.0", code (REPLY_SECTION_END) } }, "start sec1 blk1.0 fin0" },
        { "ack on a last block", { { "blk1.1", code (REPLY_ACK) } }, "start sec1 blk1.0 blk1.1 fin0" },
        { "last block of 6 answered 0xFE", { { "blk6.0", code (REPLY_LAST_SECTION_END) } },
          "start sec1 blk1.0 blk1.1 sec2 blk2.0 sec3 blk3.0 sec4 blk4.0 sec5 blk5.0 sec6 blk6.0 fin0" },
        { "last block of 7 answered 0xFB", { { "blk7.1", code (REPLY_SECTION_END) } }, all + " fin0" },
        { "late block, device then busy", { { "blk7.0", noReply }, { "fin0", code (REPLY_BUSY, 50) } },
          "start sec1 blk1.0 blk1.1 sec2 blk2.0 sec3 blk3.0 sec4 blk4.0 sec5 blk5.0 sec6 blk6.0 sec7 blk7.0 fin0 fin1" },
        // The finish exchange.
        { "no reply to finish", { { "fin0", noReply } }, all + " fin0" },
        { "finish cleared (device gone)", { { "fin0", code (0) } }, all + " fin0" },
        { "finish answered wrongly", { { "fin0", code (REPLY_ACK) } }, all + " fin0" },
        { "busy, then no reply", { { "fin0", code (REPLY_BUSY, 10) }, { "fin1", noReply } }, all + " fin0 fin1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedLink link (f);
        link.overrides = c.script;
        EXPECT_FALSE (run (link, f));
        EXPECT_EQ (link.labels(), c.labels);
        EXPECT_EQ (link.sequences, (std::vector<int> { seqUpdating, seqError }));
    }
}

TEST (Transfer, FileThatCannotBeOpenedFailsTheSectionButStillFinishes)
{
    const UpdateFixture f ({ 10, 20, 30, 40, 50, 60, 70 });
    ScriptedLink link (f);
    link.declined = { 1 };
    link.fileOpens = false;

    EXPECT_FALSE (run (link, f));
    EXPECT_EQ (link.labels(), "start sec1 sec2 fin0");
    EXPECT_EQ (link.reads.size(), 1u);
    EXPECT_EQ (link.sequences.back(), seqError);
}

TEST (Transfer, EmptyUpdateSendsNothing)
{
    const UpdateFixture f ({ 1, 0, 0, 0, 0, 0, 0 });
    ScriptedLink link (f);

    EXPECT_FALSE (runFirmwareTransfer (link, f.version, 0, f.table));
    EXPECT_TRUE (link.sent.empty());
    EXPECT_TRUE (link.reads.empty());
    EXPECT_EQ (link.eventLog(), "seq3 P0 seq5");
}

TEST (Transfer, ProgressShowsThePreviousAcceptedBlockThenEachFinishReply)
{
    const UpdateFixture f ({ 2048, 5, 1, 0, 0, 0, 1 });
    ScriptedLink link (f);
    link.declined = { 2 };
    // Default block replies carry 3, 6, 9, 12 %.
    link.overrides = { { "fin0", code (REPLY_BUSY, 10) }, { "fin1", code (REPLY_BUSY, 45) },
                       { "fin2", code (REPLY_BUSY, 80) }, { "fin3", code (REPLY_FINISHED, 100) } };

    EXPECT_TRUE (run (link, f));
    EXPECT_EQ (link.eventLog(),
               "seq3 P0 start "
               "sec1 read P0 blk1.0 P0.03 blk1.1 "
               "sec2 "
               "sec3 read P0.06 blk3.0 "
               "sec4 read sec5 read sec6 read "
               "sec7 read P0.09 blk7.0 "
               "fin0 P0.1 pause100 fin1 P0.45 pause100 fin2 P0.8 pause100 fin3 P1 pause100 "
               "seq4");
}

TEST (Transfer, BusyAfterAFailureStillEndsInError)
{
    const UpdateFixture f ({ 1, 1, 1, 1, 1, 1, 1 });
    ScriptedLink link (f);
    link.overrides = { { "sec3", noReply }, { "fin0", code (REPLY_BUSY, 20) }, { "fin1", code (REPLY_BUSY, 30) },
                       { "fin2", code (REPLY_FINISHED, 100) } };

    EXPECT_FALSE (run (link, f));
    EXPECT_EQ (link.labels(), "start sec1 blk1.0 sec2 blk2.0 sec3 fin0 fin1 fin2");
    EXPECT_EQ (link.progress.back(), 1.0);
    EXPECT_EQ (link.sequences.back(), seqError);
}

// ---------------------------------------------------------------------------------------------
// Reading the section data from the file

class UpdateFileRange : public ::testing::Test
{
protected:
    std::filesystem::path path;

    void SetUp() override
    {
        path = std::filesystem::temp_directory_path()
             / ("zeq-transfer-" + std::to_string (::testing::UnitTest::GetInstance()->random_seed()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".upd");
    }
    void TearDown() override { std::filesystem::remove (path); }

    void write (const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream (path, std::ios::binary).write (reinterpret_cast<const char*> (bytes.data()),
                                                      static_cast<std::streamsize> (bytes.size()));
    }
};

TEST_F (UpdateFileRange, ReadsWhatTheFileHoldsAndLeavesTheRest)
{
    std::vector<std::uint8_t> file (100);
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<std::uint8_t> (i);
    write (file);

    const struct { std::uint64_t offset; std::uint32_t length; std::size_t fromFile; } cases[] = {
        { 0, 100, 100 }, { 10, 5, 5 }, { 90, 20, 10 }, { 100, 5, 0 }, { 5000, 5, 0 }, { 3, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.offset) + "+" + std::to_string (c.length));
        std::vector<std::uint8_t> dst (c.length + 1, 0xFF);
        EXPECT_TRUE (readUpdateFileRange (path.string(), c.offset, c.length, dst.data()));
        for (std::size_t j = 0; j < dst.size(); ++j)
            EXPECT_EQ (dst[j], j < c.fromFile ? file[static_cast<std::size_t> (c.offset) + j] : 0xFF) << j;
    }
}

TEST_F (UpdateFileRange, MissingFileCannotBeOpened)
{
    std::uint8_t dst[4] = { 0xFF, 0xFF, 0xFF, 0xFF };
    EXPECT_FALSE (readUpdateFileRange (path.string(), 0, 4, dst));
    EXPECT_FALSE (readUpdateFileRange (path.string(), 0, 0, nullptr));
}

TEST_F (UpdateFileRange, ShortenedFileSendsFFWhereDataIsMissing)
{
    // The file lost its end after validation: section 2's data stops after 1500 of 3000 bytes.
    const UpdateFixture f ({ 100, 3000, 700, 0, 0, 0, 0 });
    const std::size_t cut = 72 + 100 + 38 + 1500;
    write ({ f.image.begin(), f.image.begin() + static_cast<std::ptrdiff_t> (cut) });

    ScriptedLink link (f);
    link.filePath = path.string();
    link.fileContents.resize (cut); // what the device must receive: the rest is 0xFF

    EXPECT_TRUE (run (link, f));
    EXPECT_EQ (link.labels(), "start sec1 blk1.0 sec2 blk2.0 blk2.1 blk2.2 sec3 blk3.0 sec4 sec5 sec6 sec7 fin0");
    const auto* b = link.find ("blk2.1");
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->bytes[1500 - 1024 - 1], f.sections[1].data[1499]);
    EXPECT_EQ (b->bytes[1500 - 1024], 0xFF);
}
