// CRC-16/XMODEM at memory speed, for validating whole update files.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeq
{

/** CRC-16/XMODEM (polynomial 0x1021, initial value 0, no reflection, no final XOR; the check
    value over "123456789" is 0x31C3) of length bytes at data, continuing from crc (0 for a new
    CRC). The same values as calcCRC, which computes the CRC bit by bit and stays the reference;
    this one takes eight bytes per step through eight 256-entry tables ("slice-by-8"), so a
    64 MiB file is checked in tens of milliseconds rather than half a second. Pure; any thread. */
std::uint16_t crc16Xmodem (const std::uint8_t* data, std::size_t length, std::uint16_t crc = 0);

} // namespace zeq
