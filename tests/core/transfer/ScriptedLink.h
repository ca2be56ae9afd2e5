// A scripted stand-in for the device and the controller around the transfer.
//
// It plays a well-behaved device by default (0xF8 to the start packet, 0xF9 to every section
// request, the right code to every block, 0xFC to the finish request) and lets a test replace the
// reply to any one packet by its label: "start", "sec<k>", "blk<k>.<i>" (block i of section k)
// and "fin<n>" (the n-th finish request). It records every packet, every call in order, and
// checks each packet's bytes and time-out against what that packet must carry. The update file as
// it is now is a buffer the test may change, as a user replacing the file would.
#pragma once

#include "UpdateFile.h"
#include "UpdateFileWriter.h"
#include "transfer/FirmwareTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zeq::transfer::testing
{

/** A validated update file built from given sections. */
struct UpdateFixture
{
    std::array<SectionSource, upd::sectionCount> sections;
    std::vector<std::uint8_t> image;
    SectionTable table;
    int version = -1;
    int total = 0;

    explicit UpdateFixture (const std::array<std::size_t, upd::sectionCount>& lengths, unsigned seed = 1,
                            const std::string& digits = "123")
    {
        for (std::size_t s = 0; s < sections.size(); ++s)
        {
            auto& data = sections[s].data;
            data.resize (lengths[s]);
            unsigned x = seed * 7919u + static_cast<unsigned> (s) * 104729u + 1u;
            for (auto& b : data)
            {
                x = x * 1103515245u + 12345u;
                b = static_cast<std::uint8_t> (x >> 16);
            }
            sections[s].version = static_cast<std::uint16_t> (0x1000 * (s + 1) + seed);
            sections[s].flag = (s + seed) % 3 == 0;
        }
        image = buildUpdateImage (digits, sections);
        total = validateUpdateImage (image.data(), image.size(), reinterpret_cast<const unsigned char*> (upd::modelTag),
                                     &version, table);
        EXPECT_GT (total, 0) << "fixture file must be valid";
    }
};

struct SentPacket
{
    std::string label;
    Packet bytes;
    int timeoutMs;
};

class ScriptedLink : public TransferLink
{
    const UpdateFixture& fixture;

public:
    /** f: the update the transfer is given; it must outlive the link. readUpdateFile reads
        fileContents, which starts as f's image (a test may change it, also during the transfer:
        onPacket). Blocks must always carry f's image, the bytes that were checked. */
    explicit ScriptedLink (const UpdateFixture& f)
        : fixture (f),
          fileContents (f.image)
    {
    }

    // --- the script ---
    std::map<std::string, Reply> overrides; ///< reply by packet label instead of the default
    std::set<int> declined;                 ///< sections answered with declineCode
    std::uint8_t declineCode = 0x00;
    bool fileOpens = true;
    std::size_t stopFromRead = SIZE_MAX;    ///< readUpdateFile answers stopped from this read on (0: the first)
    std::vector<std::uint8_t> fileContents; ///< the update file as it is now, for readUpdateFile
    std::string filePath;                   ///< when set, readUpdateFile reads this real file instead
    std::function<void (const std::string& label)> onPacket; ///< called after each packet is taken

    // --- what happened ---
    std::vector<SentPacket> sent;
    std::vector<double> progress;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> reads;
    std::vector<std::string>
        events; ///< every call but the file's reads, in order: labels, "P<value>", "pause<ms>", "seq<n>"

    std::string labels() const
    {
        std::string s;
        for (const auto& p : sent)
            s += (s.empty() ? "" : " ") + p.label;
        return s;
    }

    std::string eventLog() const
    {
        std::string s;
        for (const auto& e : events)
            s += (s.empty() ? "" : " ") + e;
        return s;
    }

    const SentPacket* find (const std::string& label) const
    {
        for (const auto& p : sent)
            if (p.label == label)
                return &p;
        return nullptr;
    }

    /** What block i of section k must carry: the checked section data, 0xFF past its end.
        Offsets computed from the layout here. */
    Packet expectedBlock (int k, std::size_t i) const
    {
        std::size_t offset = upd::fileHeaderSize + upd::sectionHeaderSize;
        for (int m = 1; m < k; ++m)
            offset += fixture.sections[static_cast<std::size_t> (m - 1)].data.size() + 38;
        const std::size_t length = fixture.sections[static_cast<std::size_t> (k - 1)].data.size();
        Packet p;
        p.fill (0xFF);
        for (std::size_t j = 0; j < packetSize && i * packetSize + j < length; ++j)
            p[j] = fixture.image[offset + i * packetSize + j];
        return p;
    }

    // --- TransferLink ---
    void setProgress (double value) override
    {
        progress.push_back (value);
        std::ostringstream s;
        s << "P" << value;
        events.push_back (s.str());
    }

    void pause (int ms) override { events.push_back ("pause" + std::to_string (ms)); }

    FileRead readUpdateFile (std::uint64_t offset, std::uint32_t length, std::uint8_t* dst) override
    {
        reads.emplace_back (offset, length);
        if (reads.size() > stopFromRead)
            return { FileRead::Outcome::stopped };
        if (! fileOpens)
            return { FileRead::Outcome::unreadable };
        if (! filePath.empty())
            return readUpdateFileRange (filePath, offset, length, dst);
        return readBytesRange (fileContents, offset, length, dst);
    }

    Reply exchange (const std::uint8_t* packet, int timeoutMs) override
    {
        Packet bytes;
        std::copy (packet, packet + packetSize, bytes.begin());
        const std::string label = classify (bytes, timeoutMs);
        sent.push_back ({ label, bytes, timeoutMs });
        events.push_back (label);
        if (sent.size() > 10000)
        {
            ADD_FAILURE() << "runaway transfer";
            return {};
        }

        Reply reply = defaultReply (label);
        if (auto it = overrides.find (label); it != overrides.end())
            reply = it->second;
        advance (label, reply);
        if (onPacket)
            onPacket (label);
        return reply;
    }

private:
    // The device's view: which section's blocks it waits for, and how many remain.
    int blockSection = 0;
    std::size_t nextBlock = 0, blocksLeft = 0;
    int finishes = 0;
    int blocksSent = 0;

    static bool zerosFrom (const Packet& p, std::size_t from)
    {
        return std::all_of (p.begin() + static_cast<std::ptrdiff_t> (from), p.end(), [] (auto b) { return b == 0; });
    }

    std::string classify (const Packet& p, int timeoutMs)
    {
        const bool command = (p[0] == CMD_SECTION && p[1] >= 1 && p[1] <= 7 && zerosFrom (p, 2))
                             || (p[0] == CMD_FINISH && zerosFrom (p, 1));
        if (blocksLeft > 0)
        {
            const Packet expected = expectedBlock (blockSection, nextBlock);
            if (command && p != expected)
                blocksLeft = 0; // the updater gave the section up before its first block
            else
            {
                const std::string label = "blk" + std::to_string (blockSection) + "." + std::to_string (nextBlock);
                EXPECT_EQ (timeoutMs, blockTimeoutMs) << label;
                EXPECT_TRUE (p == expected) << label << " carries the wrong bytes";
                return label;
            }
        }
        if (p[0] == CMD_START && sent.empty())
        {
            EXPECT_EQ (timeoutMs, startTimeoutMs);
            EXPECT_TRUE (
                p == makeStartPacket (fixture.version, static_cast<std::uint32_t> (fixture.total), fixture.table));
            return "start";
        }
        if (p[0] == CMD_SECTION && p[1] >= 1 && p[1] <= 7 && zerosFrom (p, 2))
        {
            EXPECT_EQ (timeoutMs, sectionTimeoutMs);
            return "sec" + std::to_string (p[1]);
        }
        if (p[0] == CMD_FINISH && zerosFrom (p, 1))
        {
            EXPECT_EQ (timeoutMs, finishTimeoutMs);
            return "fin" + std::to_string (finishes++);
        }
        ADD_FAILURE() << "unexpected packet starting " << int (p[0]) << " " << int (p[1]);
        return "junk";
    }

    Reply defaultReply (const std::string& label)
    {
        if (label == "start")
            return { true, REPLY_START_OK, 0 };
        if (label.rfind ("sec", 0) == 0)
        {
            const int k = std::stoi (label.substr (3));
            return { true, declined.count (k) ? declineCode : REPLY_ACK, 0 };
        }
        if (label.rfind ("blk", 0) == 0)
        {
            // Progress rises by 3 per block so each block's figure is distinguishable.
            const auto pct = static_cast<std::uint8_t> ((++blocksSent * 3) % 101);
            return { true, blocksLeft > 1 ? REPLY_ACK : sectionEndReply (blockSection), pct };
        }
        if (label.rfind ("fin", 0) == 0)
            return { true, REPLY_FINISHED, 100 };
        return {};
    }

    void advance (const std::string& label, const Reply& reply)
    {
        if (label.rfind ("sec", 0) == 0 && reply.answered && reply.code == REPLY_ACK)
        {
            blockSection = std::stoi (label.substr (3));
            nextBlock = 0;
            blocksLeft = static_cast<std::size_t> (blockCount (static_cast<std::uint32_t> (
                fixture.sections[static_cast<std::size_t> (blockSection - 1)].data.size())));
        }
        else if (label.rfind ("blk", 0) == 0)
        {
            const std::uint8_t expected = blocksLeft > 1 ? REPLY_ACK : sectionEndReply (blockSection);
            ++nextBlock;
            --blocksLeft;
            if (! reply.answered || reply.code != expected)
                blocksLeft = 0; // the updater must give up this section
        }
    }
};

} // namespace zeq::transfer::testing
