#include "Crc16.h"

#include <array>

namespace zeq
{

namespace
{
using Table = std::array<std::uint16_t, 256>;

/** tables[0][b]: the CRC of the byte b (the register's change when b enters it at the top);
    tables[k][b]: the same followed by k zero bytes. A byte that stands k places before the end of
    an eight-byte step contributes tables[k][byte]: the CRC is linear, so the step's new register
    is the XOR of the eight contributions, and the old register enters as a XOR into the step's
    first two bytes. */
constexpr std::array<Table, 8> makeTables()
{
    std::array<Table, 8> tables {};
    for (unsigned b = 0; b < 256; ++b)
    {
        unsigned reg = b << 8;
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 0x8000u) != 0 ? (reg << 1) ^ 0x1021u : reg << 1;
        tables[0][b] = static_cast<std::uint16_t> (reg);
    }
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (unsigned b = 0; b < 256; ++b)
        {
            const unsigned previous = tables[k - 1][b];
            tables[k][b] = static_cast<std::uint16_t> ((previous << 8) ^ tables[0][previous >> 8]);
        }
    return tables;
}

constexpr auto tables = makeTables();

inline std::uint16_t byteStep (std::uint16_t crc, std::uint8_t byte)
{
    return static_cast<std::uint16_t> ((crc << 8) ^ tables[0][((crc >> 8) ^ byte) & 0xFFu]);
}
} // namespace

std::uint16_t crc16Xmodem (const std::uint8_t* data, std::size_t length, std::uint16_t crc)
{
    while (length >= 8)
    {
        const auto& t = tables;
        crc = static_cast<std::uint16_t> (t[7][data[0] ^ (crc >> 8)] ^ t[6][data[1] ^ (crc & 0xFFu)] ^ t[5][data[2]]
                                          ^ t[4][data[3]] ^ t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]]
                                          ^ t[0][data[7]]);
        data += 8;
        length -= 8;
    }
    while (length-- > 0)
        crc = byteStep (crc, *data++);
    return crc;
}

} // namespace zeq
