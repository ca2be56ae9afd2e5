// The firmware-update protocol as the emulated ZEQ-470 knows it: its codes and sizes, and the
// steps a packet can be to the device. Shared by the protocol engine (DeviceModel), its fault plan
// (FaultPlan) and its records (ModelReport).
//
// Constants and plain values only: no state, no threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeq::emulator
{

/** Codes and sizes of the device's protocol, as the device knows them. */
namespace protocol
{
constexpr std::uint8_t cmdStart = 0xF0;   ///< start packet
constexpr std::uint8_t cmdSection = 0xF1; ///< section request, byte 1 = section 1..7
constexpr std::uint8_t cmdFinish = 0xF2;  ///< finish request

constexpr std::uint8_t replyStartOk = 0xF8;
constexpr std::uint8_t replyAck = 0xF9;            ///< section accepted / block received
constexpr std::uint8_t replySectionEnd = 0xFB;     ///< last block of sections 1..6
constexpr std::uint8_t replyLastSectionEnd = 0xFE; ///< last block of section 7
constexpr std::uint8_t replyBusy = 0xF7;           ///< finish: still working
constexpr std::uint8_t replyFinished = 0xFC;       ///< finish: done
constexpr std::uint8_t replyDecline = 0xFA;        ///< this model's answer to a declined section
constexpr std::uint8_t replyError = 0xFD;          ///< this model's answer to a packet it refuses

constexpr std::size_t outputReportSize = 1024; ///< every packet, without a report-ID byte
constexpr std::size_t inputReportSize = 64;    ///< every reply
constexpr int sectionCount = 7;
constexpr std::size_t startRecordOffset = 10; ///< first 11-byte section record
constexpr std::size_t startRecordSize = 11;
} // namespace protocol

/** What a packet was to the device. */
enum class StepKind
{
    start,     ///< start packet
    section,   ///< section request
    block,     ///< data block of the section being received
    finish,    ///< finish request
    unexpected ///< a packet the device had no place for (refused with replyError)
};

/** A step of the protocol. In a fault plan, block -1 means the section's last block. */
struct Step
{
    StepKind kind = StepKind::start;
    int section = 0; ///< section and block: 1..7
    int block = 0;   ///< block: 0-based index within the section
    int poll = 0;    ///< finish: 0-based number of the finish request within the session
};

} // namespace zeq::emulator
