/*
 * Builds the packets of the firmware transfer as plain values, with no I/O and no state kept
 * between calls. Each builder starts from a zeroed 1024-byte array and fills in its own fields, so
 * every byte it leaves alone goes out as 0. Section numbers are not range-checked here.
 */
#include "transfer/TransferProtocol.h"

namespace zeq::transfer
{

static void putLE32 (std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t> (v >> (8 * i));
}

Packet makeStartPacket (int updVersion, std::uint32_t totalLength, const SectionTable& table)
{
    Packet p {};
    p[0] = CMD_START;

    // Hundreds, tens and units: divide by 10^2, 10^1, 10^0 in turn, keep each quotient and
    // subtract it times the divisor.
    int rest = updVersion;
    for (int i = 0; i < 3; ++i)
    {
        // Version 123 gives the quotients 1, 2 and 3, leaving rests of 23, 3 and 0; 1234 gives 12,
        // 3 and 4.
        const int divisor = beki (10, 2 - i);
        const int digit = rest / divisor;
        p[startVersionOffset + static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (digit);
        rest -= digit * divisor;
    }

    putLE32 (&p[startTotalLengthOffset], totalLength);

    for (int k = 1; k <= upd::sectionCount; ++k)
    {
        const auto s = static_cast<std::size_t> (k - 1);
        // Sections count from 1 but the table from 0: section 7 has s = 6, so its record starts at
        // 10 + 66 = 76.
        std::uint8_t* r = &p[startFirstRecordOffset + sectionRecordSize * s];
        r[0] = static_cast<std::uint8_t> ((table.sectionFlag[s] != 0 ? 0x80 : 0x00) | k);
        // One hexadecimal digit per byte: 0x0123 becomes 0, 1, 2, 3.
        const unsigned version = table.sectionVersion[s];
        r[1] = static_cast<std::uint8_t> ((version >> 12) & 0x0F);
        r[2] = static_cast<std::uint8_t> ((version >> 8) & 0x0F);
        r[3] = static_cast<std::uint8_t> ((version >> 4) & 0x0F);
        r[4] = static_cast<std::uint8_t> (version & 0x0F);
        putLE32 (r + 5, table.sectionLength[s]);
        r[9] = static_cast<std::uint8_t> (table.sectionCrc[s]);
        r[10] = static_cast<std::uint8_t> (table.sectionCrc[s] >> 8);
    }
    return p;
}

Packet makeSectionRequest (int k)
{
    Packet p {};
    p[0] = CMD_SECTION;
    p[1] = static_cast<std::uint8_t> (k);
    return p;
}

Packet makeFinishRequest()
{
    Packet p {};
    p[0] = CMD_FINISH;
    return p;
}

} // namespace zeq::transfer
