// The device's firmware transfer protocol: command and reply codes, packet layouts, time-outs.
//
// Every packet is one 1024-byte USB HID output report; every reply is the device's next input
// report, reply code in byte 0 and progress in percent in byte 1. Pure functions and constants:
// safe from any thread, no state.
#pragma once

#include "UpdateFile.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace zeq::transfer
{

/** Size of every packet sent to the device: one HID output report. */
constexpr std::size_t packetSize = 1024;

/** One packet as sent to the device. */
using Packet = std::array<std::uint8_t, packetSize>;

// Command codes, byte 0 of a packet.
constexpr std::uint8_t CMD_START = 0xF0;   ///< start packet: version, total length, section table
constexpr std::uint8_t CMD_SECTION = 0xF1; ///< section request: byte 1 is the section number 1..7
constexpr std::uint8_t CMD_FINISH = 0xF2;  ///< finish request: ends the update

// Reply codes, byte 0 of a reply.
constexpr std::uint8_t REPLY_START_OK = 0xF8;         ///< start packet accepted
constexpr std::uint8_t REPLY_ACK = 0xF9;              ///< section accepted / block received
constexpr std::uint8_t REPLY_SECTION_END = 0xFB;      ///< last block of sections 1..6 received
constexpr std::uint8_t REPLY_LAST_SECTION_END = 0xFE; ///< last block of section 7 received
constexpr std::uint8_t REPLY_BUSY = 0xF7;             ///< finish: still working, ask again
constexpr std::uint8_t REPLY_FINISHED = 0xFC;         ///< finish: update done

// Time-outs and pauses, in milliseconds.
constexpr int startTimeoutMs = 10000;   ///< reply to the start packet
constexpr int sectionTimeoutMs = 10000; ///< reply to a section request
constexpr int blockTimeoutMs = 2000;    ///< reply to a data block
constexpr int finishTimeoutMs = 10000;  ///< reply to the finish request
constexpr int finishPauseMs = 100;      ///< pause after each reply to the finish request

/** Layout of the start packet. */
constexpr std::size_t startVersionOffset = 2;     ///< three bytes: hundreds, tens, units
constexpr std::size_t startTotalLengthOffset = 6; ///< 32-bit little-endian
constexpr std::size_t startFirstRecordOffset = 10;
constexpr std::size_t sectionRecordSize = 11;

/** Number of 1024-byte blocks that carry a section of length bytes: ceil(length / 1024). */
constexpr std::uint64_t blockCount (std::uint32_t length)
{
    return length / packetSize + (length % packetSize != 0 ? 1 : 0);
}

/** Byte 0 of a reply the device sends after the last block of section k (1..7). */
constexpr std::uint8_t sectionEndReply (int k)
{
    return k == upd::sectionCount ? REPLY_LAST_SECTION_END : REPLY_SECTION_END;
}

/** The start packet: 0xF0, 0, the update version as three plain digit values (hundreds, tens,
    units), 0, totalLength little-endian, then one 11-byte record per section at 10 + 11 (k - 1):
    flag in bit 7 and k in bits 0..6; the four hexadecimal digits of the section version, one
    value 0..15 per byte, most significant first; the length (32-bit LE); the CRC (16-bit LE).
    All other bytes are 0. A version of 1000 or more puts its thousands and above into the
    hundreds byte (truncated to 8 bits), as the digit split by powers of ten does. */
Packet makeStartPacket (int updVersion, std::uint32_t totalLength, const SectionTable& table);

/** The section request for section k (1..7): 0xF1, k, then zeros. */
Packet makeSectionRequest (int k);

/** The finish request: 0xF2, then zeros. */
Packet makeFinishRequest();

} // namespace zeq::transfer
