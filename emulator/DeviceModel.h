// The emulated ZEQ-470: the firmware-update protocol seen from the device's side.
//
// One protocol engine for every transport. A transport (the in-process simulated HID host, or a
// USB gadget program reading /dev/hidg0) hands each Output report it receives to
// handleOutputReport and sends the input report it returns. The model parses every packet itself,
// answers it, records it, reassembles each accepted section and checks it against the length and
// CRC-16/XMODEM that the start packet announced. A fault plan makes it decline sections, answer
// with a wrong code, stay silent, answer late, stay busy, or unplug itself and come back.
//
// No toolkit here: the model depends only on the standard library (and nlohmann_json inside).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zeq::emulator
{

/** Codes and sizes of the device's protocol, as the device knows them. */
namespace protocol
{
    constexpr std::uint8_t cmdStart = 0xF0;            ///< start packet
    constexpr std::uint8_t cmdSection = 0xF1;          ///< section request, byte 1 = section 1..7
    constexpr std::uint8_t cmdFinish = 0xF2;           ///< finish request

    constexpr std::uint8_t replyStartOk = 0xF8;
    constexpr std::uint8_t replyAck = 0xF9;            ///< section accepted / block received
    constexpr std::uint8_t replySectionEnd = 0xFB;     ///< last block of sections 1..6
    constexpr std::uint8_t replyLastSectionEnd = 0xFE; ///< last block of section 7
    constexpr std::uint8_t replyBusy = 0xF7;           ///< finish: still working
    constexpr std::uint8_t replyFinished = 0xFC;       ///< finish: done
    constexpr std::uint8_t replyDecline = 0xFA;        ///< this model's answer to a declined section
    constexpr std::uint8_t replyError = 0xFD;          ///< this model's answer to a packet it refuses

    constexpr std::size_t outputReportSize = 1024;     ///< every packet, without a report-ID byte
    constexpr std::size_t inputReportSize = 64;        ///< every reply
    constexpr int sectionCount = 7;
    constexpr std::size_t startRecordOffset = 10;      ///< first 11-byte section record
    constexpr std::size_t startRecordSize = 11;
} // namespace protocol

/** One reply of the device: code in byte 0, progress percentage in byte 1, the rest zero. */
struct InputReport
{
    std::array<std::uint8_t, protocol::inputReportSize> bytes {};
    std::size_t length = protocol::inputReportSize;
    /** The transport sends the reply this much later (0: at once). Set by a late-reply fault. */
    std::chrono::milliseconds delay { 0 };
};

/** What a packet was to the device. */
enum class StepKind
{
    start,      ///< start packet
    section,    ///< section request
    block,      ///< data block of the section being received
    finish,     ///< finish request
    unexpected  ///< a packet the device had no place for (refused with replyError)
};

/** A step of the protocol. In a fault plan, block -1 means the section's last block. */
struct Step
{
    StepKind kind = StepKind::start;
    int section = 0;  ///< section and block: 1..7
    int block = 0;    ///< block: 0-based index within the section
    int poll = 0;     ///< finish: 0-based number of the finish request within the session
};

enum class FaultKind
{
    wrongCode,  ///< process the packet, answer `code` instead, and act as answered: a section
                ///< answered other than 0xF9 is declined (0xF9 takes it), a start answered other
                ///< than 0xF8 is refused, a finish answered other than 0xFC goes on finishing
    noReply,    ///< process the packet, send nothing
    lateReply,  ///< process the packet, answer correctly after `delay`
    unplug      ///< drop the packet unprocessed and unplug; back after `delay` (negative: never)
};

struct StepFault
{
    Step step;
    FaultKind kind = FaultKind::noReply;
    std::uint8_t code = 0;                   ///< wrongCode
    std::chrono::milliseconds delay { 0 };   ///< lateReply, unplug
    bool once = true;                        ///< fires the first time the step is seen only
};

/** How the device misbehaves. The default plan is a healthy device. */
struct FaultPlan
{
    std::set<int> declinedSections;  ///< section numbers answered with replyDecline
    int finishBusyCount = 0;         ///< replyBusy answers to finish requests before replyFinished
    std::vector<StepFault> faults;
};

/** Implemented by a transport that can unplug the device (the simulated host, the gadget). */
class DeviceTransport
{
public:
    virtual ~DeviceTransport() = default;

    /** Called from inside handleOutputReport, without the model's lock held. The transport unplugs
        the device once handleOutputReport has returned and, unless comeBackAfter is negative,
        plugs it in again that much later and then calls DeviceModel::onPlugged. Must not wait for
        the thread that called handleOutputReport. */
    virtual void requestUnplug (std::chrono::milliseconds comeBackAfter) = 0;
};

enum class SectionState
{
    notRequested,
    declined,
    receiving,  ///< accepted, blocks still missing
    complete,   ///< every block received; see crcOk/lengthOk/paddingOk
    aborted     ///< a finish request came while blocks were missing
};

/** One section as announced by the start packet and as received. */
struct SectionReport
{
    int number = 0;                ///< 1..7
    bool flag = false;             ///< bit 7 of the record
    std::uint16_t version = 0;     ///< the four digit values of the record, as one number
    std::uint32_t length = 0;      ///< announced data length
    std::uint16_t crc = 0;         ///< announced CRC-16/XMODEM
    SectionState state = SectionState::notRequested;
    int requestCount = 0;
    int blocksExpected = 0;        ///< ceil(length / 1024)
    int blocksReceived = 0;
    std::uint16_t receivedCrc = 0; ///< CRC-16/XMODEM of the first `length` bytes received
    bool crcOk = false;
    bool paddingOk = false;        ///< the last block's bytes beyond the data are all 0xFF
    std::vector<std::uint8_t> data; ///< the reassembled data (first `length` bytes once complete)

    /** Accepted and received intact (declined or never requested sections are not ok). */
    bool ok() const { return state == SectionState::complete && crcOk && paddingOk; }
};

/** One update session, from a start packet to the next start packet or unplug. */
struct SessionReport
{
    int updateVersion = 0;         ///< from the three version digits of the start packet
    std::array<std::uint8_t, 3> versionDigits {};
    std::uint32_t totalLength = 0; ///< announced total data length
    std::array<SectionReport, protocol::sectionCount> sections {};
    int finishRequests = 0;
    bool finished = false;         ///< a finish request was answered replyFinished
    std::vector<std::string> problems; ///< protocol violations and failed checks, in order

    /** The stream a correct updater sends to a device following this plan: a well-formed start,
        sections requested once each in order 1..7, every section the device accepted received
        intact, finished, and no problem recorded. */
    bool accepted() const;
};

/** One packet as received. */
struct PacketRecord
{
    std::size_t index = 0;       ///< 0-based, over the model's life (until clearRecords)
    int session = -1;            ///< index into sessions, -1 outside a session
    Step step;                   ///< what the device took the packet for
    std::size_t length = 0;
    std::array<std::uint8_t, 16> head {}; ///< the packet's first bytes
    std::optional<std::uint8_t> reply;    ///< code answered; none when silent
    std::uint8_t progress = 0;
    std::string fault;           ///< the fault that fired on it, empty for none
};

/** Everything the model received and checked. */
struct ModelReport
{
    std::uint16_t releaseNumber = 0;
    std::vector<PacketRecord> packets;
    std::vector<SessionReport> sessions;
    std::vector<std::string> problems; ///< packets that arrived outside any session

    /** Exactly one session, accepted, and no problem outside it. */
    bool accepted() const;
};

/** The emulated device. All members are thread-safe; a transport calls handleOutputReport from
    one thread at a time (the order of packets is the order of calls). */
class DeviceModel
{
public:
    explicit DeviceModel (std::uint16_t releaseNumber = 0x0100, FaultPlan plan = {});
    ~DeviceModel();

    /** The release number (bcdDevice) the transport reports, e.g. 0x0123. */
    std::uint16_t releaseNumber() const;

    /** Replaces the fault plan (faults that already fired are forgotten). */
    void setFaultPlan (FaultPlan plan);

    /** The transport that unplugs on request, or nullptr. Not owned; must outlive its use. */
    void setTransport (DeviceTransport* transport);

    /** Takes one Output report (the packet without any report-ID byte; a correct updater sends
        1024 bytes) and returns the device's reply, or nothing when the device stays silent. */
    std::optional<InputReport> handleOutputReport (const std::uint8_t* data, std::size_t length);

    /** Tells the model it has been (re)attached: a device that was unplugged starts over and waits
        for a start packet. Records are kept. */
    void onPlugged();

    /** A copy of everything received and checked so far. */
    ModelReport report() const;

    /** The report as JSON text (section data is summarised, not included). */
    std::string reportJson() const;

    /** Writes reportJson to path. False when the file cannot be written. */
    bool writeReportJson (const std::string& path) const;

    /** Forgets every packet and session (the fault plan and its fired faults stay). */
    void clearRecords();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    DeviceModel (const DeviceModel&) = delete;
    DeviceModel& operator= (const DeviceModel&) = delete;
};

} // namespace zeq::emulator
