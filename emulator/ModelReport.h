// The emulated ZEQ-470's records: every packet it received, every update session with its
// sections as announced and as received, and the problems it found, with the judgement whether a
// stream was the one a correct updater sends. The protocol engine (DeviceModel) fills them; its
// report() hands out a copy, and ModelReportJson.h writes one as JSON.
//
// Plain values: a copy is the caller's own, with no lock and no tie to the model.
#pragma once

#include "DeviceProtocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeq::emulator
{

enum class SectionState
{
    notRequested,
    declined,
    receiving, ///< accepted, blocks still missing
    complete,  ///< every block received; see crcOk/lengthOk/paddingOk
    aborted    ///< a finish request came while blocks were missing
};

/** One section as announced by the start packet and as received. */
struct SectionReport
{
    int number = 0;            ///< 1..7
    bool flag = false;         ///< bit 7 of the record
    std::uint16_t version = 0; ///< the four digit values of the record, as one number
    std::uint32_t length = 0;  ///< announced data length
    std::uint16_t crc = 0;     ///< announced CRC-16/XMODEM
    SectionState state = SectionState::notRequested;
    int requestCount = 0;
    int blocksExpected = 0; ///< ceil(length / 1024)
    int blocksReceived = 0;
    std::uint16_t receivedCrc = 0; ///< CRC-16/XMODEM of the first `length` bytes received
    bool crcOk = false;
    bool paddingOk = false;         ///< the last block's bytes beyond the data are all 0xFF
    std::vector<std::uint8_t> data; ///< the reassembled data (first `length` bytes once complete)

    /** Accepted and received intact (declined or never requested sections are not ok). */
    bool ok() const { return state == SectionState::complete && crcOk && paddingOk; }
};

/** One update session, from a start packet to the next start packet or unplug. */
struct SessionReport
{
    int updateVersion = 0; ///< from the three version digits of the start packet
    std::array<std::uint8_t, 3> versionDigits {};
    std::uint32_t totalLength = 0; ///< announced total data length
    std::array<SectionReport, protocol::sectionCount> sections {};
    int finishRequests = 0;
    bool finished = false;             ///< a finish request was answered replyFinished
    std::vector<std::string> problems; ///< protocol violations and failed checks, in order

    /** The stream a correct updater sends to a device following this plan: a well-formed start,
        sections requested once each in order 1..7, every section the device accepted received
        intact, finished, and no problem recorded. */
    bool accepted() const;
};

/** One packet as received. */
struct PacketRecord
{
    std::size_t index = 0; ///< 0-based, over the model's life (until clearRecords)
    int session = -1;      ///< index into sessions, -1 outside a session
    Step step;             ///< what the device took the packet for
    std::size_t length = 0;
    std::array<std::uint8_t, 16> head {}; ///< the packet's first bytes
    std::optional<std::uint8_t> reply;    ///< code answered; none when silent
    std::uint8_t progress = 0;
    std::string fault; ///< the fault that fired on it, empty for none
};

/** One restart after a finished update (RestartPlan). Times are milliseconds on the steady
    clock since the model was made. */
struct RestartRecord
{
    int session = -1;                     ///< index into sessions: the update it followed
    std::uint16_t releaseNumber = 0;      ///< the release number it comes back with
    std::int64_t finishedAtMs = 0;        ///< when the "finished" reply was made
    std::optional<std::int64_t> backAtMs; ///< when it came back (onPlugged); none while away
};

/** Everything the model received and checked. */
struct ModelReport
{
    std::uint16_t releaseNumber = 0; ///< the release number it reports now (after any restart)
    std::vector<PacketRecord> packets;
    std::vector<SessionReport> sessions;
    std::vector<std::string> problems;   ///< packets that arrived outside any session
    std::vector<RestartRecord> restarts; ///< in order; the last one may still be away

    /** Exactly one session, accepted, and no problem outside it. */
    bool accepted() const;
};

} // namespace zeq::emulator
