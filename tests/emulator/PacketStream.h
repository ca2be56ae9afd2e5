// A device-side test's own view of the update stream: an update image and the packets a correct
// updater sends for it, laid out here byte by byte from the protocol's tables.
#pragma once

#include "DeviceModel.h"
#include "UpdateFile.h"
#include "UpdateFileWriter.h"

#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace zeq::testing
{
using Packet = std::vector<std::uint8_t>;

struct Update
{
    std::array<zeq::SectionSource, 7> sections;
    int version = 0;

    std::uint32_t total() const
    {
        std::uint32_t t = 0;
        for (const auto& s : sections)
            t += static_cast<std::uint32_t> (s.data.size());
        return t;
    }
};

/** Sections of the given lengths filled with seeded random bytes (so a reordering changes the CRC). */
inline Update makeUpdate (const std::array<std::size_t, 7>& lengths, unsigned seed, int version = 123)
{
    std::mt19937 rng (seed);
    Update u;
    u.version = version;
    for (int k = 0; k < 7; ++k)
    {
        auto& s = u.sections[static_cast<std::size_t> (k)];
        s.data.resize (lengths[static_cast<std::size_t> (k)]);
        for (auto& b : s.data)
            b = static_cast<std::uint8_t> (rng());
        s.version = static_cast<std::uint16_t> (0x1000 * k + 0x0A0B);
        s.flag = (k % 2) == 0;
    }
    return u;
}

inline std::uint16_t crcOf (const std::vector<std::uint8_t>& data)
{
    return zeq::calcCRC (data.data(), static_cast<long> (data.size()));
}

inline void putLE32 (std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t> (v >> (8 * i));
}

inline Packet startPacket (const Update& u)
{
    Packet p (1024, 0);
    p[0] = 0xF0;
    p[2] = static_cast<std::uint8_t> (u.version / 100);
    p[3] = static_cast<std::uint8_t> (u.version / 10 % 10);
    p[4] = static_cast<std::uint8_t> (u.version % 10);
    putLE32 (&p[6], u.total());
    for (int k = 1; k <= 7; ++k)
    {
        const auto& s = u.sections[static_cast<std::size_t> (k - 1)];
        std::uint8_t* r = &p[static_cast<std::size_t> (10 + 11 * (k - 1))];
        r[0] = static_cast<std::uint8_t> ((s.flag ? 0x80 : 0) | k);
        r[1] = static_cast<std::uint8_t> (s.version >> 12 & 15);
        r[2] = static_cast<std::uint8_t> (s.version >> 8 & 15);
        r[3] = static_cast<std::uint8_t> (s.version >> 4 & 15);
        r[4] = static_cast<std::uint8_t> (s.version & 15);
        putLE32 (r + 5, static_cast<std::uint32_t> (s.data.size()));
        const auto crc = crcOf (s.data);
        r[9] = static_cast<std::uint8_t> (crc);
        r[10] = static_cast<std::uint8_t> (crc >> 8);
    }
    return p;
}

inline Packet sectionRequest (int k)
{
    Packet p (1024, 0);
    p[0] = 0xF1;
    p[1] = static_cast<std::uint8_t> (k);
    return p;
}

inline Packet finishRequest()
{
    Packet p (1024, 0);
    p[0] = 0xF2;
    return p;
}

/** The blocks of one section: 1024 bytes each, the last one padded with 0xFF. */
inline std::vector<Packet> blocksOf (const std::vector<std::uint8_t>& data)
{
    std::vector<Packet> blocks;
    for (std::size_t at = 0; at < data.size(); at += 1024)
    {
        Packet b (1024, 0xFF);
        std::copy (data.begin() + static_cast<long> (at),
                   data.begin() + static_cast<long> (std::min (data.size(), at + 1024)), b.begin());
        blocks.push_back (std::move (b));
    }
    return blocks;
}

/** Sends p and returns the reply code (-1: silent). */
inline int send (zeq::emulator::DeviceModel& model, const Packet& p)
{
    const auto reply = model.handleOutputReport (p.data(), p.size());
    return reply ? reply->bytes[0] : -1;
}
} // namespace zeq::testing
