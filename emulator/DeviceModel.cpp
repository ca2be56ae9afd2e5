// The ZEQ-470's side of the update protocol. Packets are parsed here from their bytes, with no
// help from the updater's packet builders, so a builder fault shows up as a refused packet or a
// failed section check instead of being mirrored.
#include "DeviceModel.h"

#include "ModelReportJson.h"
#include "UpdateFile.h" // calcCRC only: CRC-16/XMODEM

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace zeq::emulator
{
namespace
{
// The phase decides how the next packet is read. A valid start leads from idle or finished to
// started; an accepted section with data switches to receiving and its last block back to started;
// a finish request leads to finishing or finished. A start is also taken in started and finishing,
// but not in receiving, where its bytes count as section data. Plugging in returns to idle from
// anywhere.
enum class Phase
{
    idle,      // waiting for a start packet
    started,   // waiting for a section request or the finish request
    receiving, // collecting the blocks of the current section
    finishing, // answered the finish request busy: waiting for the next one
    finished   // answered the finish request finished
};

// Reads byte by byte, so neither alignment nor the host's byte order matters: 00 04 00 00 gives
// 0x400, which is 1024. Each byte is widened before its shift, because a promoted int shifted by
// 24 could run into the sign bit.
std::uint32_t readLE32 (const std::uint8_t* p)
{
    return static_cast<std::uint32_t> (p[0]) | static_cast<std::uint32_t> (p[1]) << 8
           | static_cast<std::uint32_t> (p[2]) << 16 | static_cast<std::uint32_t> (p[3]) << 24;
}

// An empty range counts as true, which complete() relies on when a section fills its last block
// exactly or has no data.
bool allBytesAre (const std::uint8_t* begin, const std::uint8_t* end, std::uint8_t value)
{
    return std::all_of (begin, end, [value] (std::uint8_t b) { return b == value; });
}

/** The finish request exactly: 0xF2 and 1023 zero bytes. */
bool isFinishRequest (const std::uint8_t* data)
{
    return data[0] == protocol::cmdFinish && allBytesAre (data + 1, data + protocol::outputReportSize, 0);
}

// Each argument travels as a long, so a pattern may use only long conversions such as %ld and %lX,
// three at most. Arguments the pattern does not name are ignored.
std::string format (const char* pattern, long a = 0, long b = 0, long c = 0)
{
    char text[160];
    // snprintf cuts a text that would pass 159 characters and still ends it with a zero.
    std::snprintf (text, sizeof text, pattern, a, b, c);
    return text;
}
} // namespace

//==============================================================================
struct DeviceModel::Impl
{
    // Guards every field below. The methods of Impl take no lock themselves and expect the caller
    // to hold it. It is not recursive, so a public method must not call another locking one while
    // holding it.
    mutable std::mutex mutex;
    std::uint16_t release = 0;
    ActiveFaultPlan faults;
    RestartPlan restartPlan;
    // Not owned, and null until setTransport() is called; without one, unplug and restart requests
    // go nowhere.
    DeviceTransport* transport = nullptr;
    ModelReport records;
    const std::chrono::steady_clock::time_point madeAt = std::chrono::steady_clock::now();
    std::optional<std::uint16_t> restartRelease; // asked of the transport, not back yet

    Phase phase = Phase::idle;
    int current = 0;       // section being received
    int lastRequested = 0; // highest section requested in this session
    // Counts section data without the last block's filler, so that it can be compared with the
    // announced total length.
    std::uint64_t bytesReceived = 0;
    // Busy answers given in this session; both the fault plan's decision and the progress of the
    // finish replies depend on it.
    int busyGiven = 0;

    // The newest session, whether open or already over. The pointer goes into the vector and must
    // not be kept across an emplace_back in start().
    SessionReport* session() { return records.sessions.empty() ? nullptr : &records.sessions.back(); }

    // Percentage for byte 1 of a reply. With 1024 of 3000 bytes in, 1024 * 100 / 3000 gives 34.
    // Declined sections never add to bytesReceived, so an update with declined data stays below
    // 100 here.
    std::uint8_t progress()
    {
        auto* s = session();
        // A total of 0 would otherwise be a division by zero below.
        if (s == nullptr || s->totalLength == 0)
            return 0;
        return static_cast<std::uint8_t> (std::min<std::uint64_t> (100, bytesReceived * 100 / s->totalLength));
    }

    // Files the text under the open session, or under the model's own list when no session is
    // open, so that stray packets do not spoil the report of a finished session.
    void problem (std::string text)
    {
        if (auto* s = session(); s != nullptr && phase != Phase::idle && phase != Phase::finished)
            s->problems.push_back (std::move (text));
        else
            records.problems.push_back (std::move (text));
    }

    // Only names the packet and changes nothing, so a fault can be chosen before the device acts.
    // The block and poll numbers are read before process() raises the counters and therefore start
    // at 0.
    Step classify (const std::uint8_t* data, std::size_t length)
    {
        Step step;
        step.kind = StepKind::unexpected;
        // Comes before any byte is read: past this line data[0] and data[1] can be read in every
        // phase.
        if (data == nullptr || length != protocol::outputReportSize)
            return step;

        switch (phase)
        {
            // Section data may begin with any byte, so the command byte alone says nothing here.
            // Only the exact finish request is singled out; everything else of the right size is a
            // block, even one that starts like a command.
            case Phase::receiving:
                if (isFinishRequest (data))
                {
                    step.kind = StepKind::finish;
                    step.poll = session()->finishRequests;
                }
                else
                {
                    step.kind = StepKind::block;
                    step.section = current;
                    step.block = session()->sections[static_cast<std::size_t> (current - 1)].blocksReceived;
                }
                return step;

            // Without an open session only a start makes sense; a section or finish request stays
            // unexpected.
            case Phase::idle:
            case Phase::finished:
                if (data[0] == protocol::cmdStart)
                    step.kind = StepKind::start;
                return step;

            // Here the command byte is enough. Section requests count only in started, and the
            // number is checked to be within 1 and sectionCount because it later serves as an
            // index less one.
            case Phase::started:
            case Phase::finishing:
                if (data[0] == protocol::cmdStart)
                    step.kind = StepKind::start;
                else if (data[0] == protocol::cmdFinish)
                    step = Step { StepKind::finish, 0, 0, session()->finishRequests };
                else if (data[0] == protocol::cmdSection && phase == Phase::started && data[1] >= 1
                         && data[1] <= protocol::sectionCount)
                    step = Step { StepKind::section, data[1], 0, 0 };
                return step;
        }
        return step;
    }

    /** Whether the packet taken for step is the last block of its section. */
    bool isLastBlock (const Step& step)
    {
        if (step.kind != StepKind::block)
            return false;
        // Blocks count from 0: a section of 1025 bytes expects 2 blocks, and block 1 is its last.
        return step.block == session()->sections[static_cast<std::size_t> (step.section - 1)].blocksExpected - 1;
    }

    /** Processes one packet of the step already classified and returns the reply code; the
        device itself answers every packet (only a fault makes it silent). */
    std::uint8_t process (const Step& step, const std::uint8_t* data, std::size_t length)
    {
        switch (step.kind)
        {
            case StepKind::start: return start (data);
            case StepKind::section: return section (step.section, data);
            case StepKind::block: return block (data);
            case StepKind::finish: return finish();
            case StepKind::unexpected: break;
        }

        // The index in the text is that of the current packet, since its record is appended only
        // after processing.
        if (data == nullptr || length != protocol::outputReportSize)
            problem (format ("packet %ld: %ld bytes instead of 1024", static_cast<long> (records.packets.size()),
                             static_cast<long> (length)));
        else
            problem (
                format ("packet %ld: unexpected command 0x%02lX", static_cast<long> (records.packets.size()), data[0]));
        return protocol::replyError;
    }

    // Opens a new session record and checks the whole packet against the layout, collecting every
    // problem instead of stopping at the first, so that one report shows all of them.
    std::uint8_t start (const std::uint8_t* data)
    {
        // Must be noted before the emplace_back below, which may move the sessions and leave this
        // pointer dangling.
        if (auto* previous = session(); previous != nullptr && phase != Phase::idle && phase != Phase::finished)
            previous->problems.push_back ("a new start packet came before the finish request");

        records.sessions.emplace_back();
        auto& s = records.sessions.back();
        phase = Phase::started;
        current = 0;
        lastRequested = 0;
        bytesReceived = 0;
        busyGiven = 0;

        for (int i = 0; i < 3; ++i)
        {
            s.versionDigits[static_cast<std::size_t> (i)] = data[2 + i];
            if (data[2 + i] > 9)
                s.problems.push_back (format ("start: version digit %ld is %ld", i, data[2 + i]));
        }
        // Digits 1, 0, 2 give 102. This is the decimal form; releaseNumberOfVersion() makes 0x0102
        // of the same digits.
        s.updateVersion = data[2] * 100 + data[3] * 10 + data[4];
        s.totalLength = readLE32 (data + 6);
        if (data[1] != 0 || data[5] != 0)
            s.problems.push_back ("start: bytes 1 and 5 are not zero");

        // Summed in 64 bits, so that large section lengths cannot wrap round and match the total
        // by accident.
        std::uint64_t sum = 0;
        for (int k = 1; k <= protocol::sectionCount; ++k)
        {
            const std::uint8_t* r = data + protocol::startRecordOffset
                                    + protocol::startRecordSize * static_cast<std::size_t> (k - 1);
            auto& sec = s.sections[static_cast<std::size_t> (k - 1)];
            sec.number = k;
            // The low seven bits of a record's first byte hold the section number and the top bit
            // the flag: 0x83 is section 3 with the flag set.
            if ((r[0] & 0x7F) != k)
                s.problems.push_back (format ("start: record %ld names section %ld", k, r[0] & 0x7F));
            sec.flag = (r[0] & 0x80) != 0;
            for (int d = 1; d <= 4; ++d)
                if (r[d] > 15)
                    s.problems.push_back (format ("start: record %ld version digit %ld is %ld", k, d, r[d]));
            // Four digits of one nibble each, highest first: 1, 2, 3, 4 become 0x1234. The masks
            // keep a digit above 15, already noted as a problem, from spilling into its neighbour.
            sec.version = static_cast<std::uint16_t> ((r[1] & 15) << 12 | (r[2] & 15) << 8 | (r[3] & 15) << 4
                                                      | (r[4] & 15));
            sec.length = readLE32 (r + 5);
            sec.crc = static_cast<std::uint16_t> (r[9] | r[10] << 8);
            // Rounds up to whole blocks: 0 bytes need 0, 1024 need 1 and 1025 need 2.
            sec.blocksExpected = static_cast<int> ((sec.length + 1023) / 1024);
            sum += sec.length;
        }
        if (sum != s.totalLength)
            s.problems.push_back (format ("start: total length %ld differs from the sections' sum %ld",
                                          static_cast<long> (s.totalLength), static_cast<long> (sum)));

        // The first byte after the last section record; from here on the packet must be zero.
        const std::size_t tail = protocol::startRecordOffset + protocol::startRecordSize * protocol::sectionCount;
        if (! allBytesAre (data + tail, data + protocol::outputReportSize, 0))
            s.problems.push_back ("start: bytes after the section records are not zero");

        // A refused start keeps its session record with the problems found, so the number of
        // sessions includes it.
        if (! s.problems.empty())
        {
            phase = Phase::idle; // a malformed start is refused; the device waits for another
            return protocol::replyError;
        }
        return protocol::replyStartOk;
    }

    // Answers a section request. Nonzero bytes after the number are recorded as a problem, but the
    // request is still handled.
    std::uint8_t section (int k, const std::uint8_t* data)
    {
        auto& s = *session();
        auto& sec = s.sections[static_cast<std::size_t> (k - 1)];
        ++sec.requestCount;

        if (! allBytesAre (data + 2, data + protocol::outputReportSize, 0))
            s.problems.push_back (format ("section %ld: request bytes after byte 1 are not zero", k));

        // Section numbers must rise within a session, though gaps are fine: after 1 and 3, a
        // request for 2 or a second one for 3 is refused. This also keeps a section from being
        // counted twice in the progress.
        if (k <= lastRequested)
        {
            s.problems.push_back (format ("section %ld requested after section %ld", k, lastRequested));
            return protocol::replyError;
        }
        lastRequested = k;

        if (faults.plan().declines (k))
        {
            sec.state = SectionState::declined;
            return protocol::replyDecline;
        }
        return accept (k);
    }

    /** Takes section k: waits for its blocks (a section of length 0 is complete at once). */
    std::uint8_t accept (int k)
    {
        auto& sec = session()->sections[static_cast<std::size_t> (k - 1)];
        sec.data.clear();
        // Makes room for whole blocks, filler included: 1025 bytes reserve 2048. complete() cuts
        // the data to its true length.
        sec.data.reserve (static_cast<std::size_t> (sec.blocksExpected) * protocol::outputReportSize);
        sec.blocksReceived = 0;
        // No block will follow an empty section, so receiving must not be entered: the next
        // request would be swallowed as data. The phase stays started.
        if (sec.blocksExpected == 0)
        {
            complete (k);
            return protocol::replyAck;
        }

        sec.state = SectionState::receiving;
        current = k;
        phase = Phase::receiving;
        return protocol::replyAck;
    }

    // Stores the block whole, filler included, and runs the section check once the last one is in.
    std::uint8_t block (const std::uint8_t* data)
    {
        auto& sec = session()->sections[static_cast<std::size_t> (current - 1)];
        sec.data.insert (sec.data.end(), data, data + protocol::outputReportSize);
        ++sec.blocksReceived;

        // Only real data counts towards the progress: for a length of 1500 the first block adds
        // 1024 and the second min (1024, 1500 - 1024), which is 476.
        const std::uint64_t before = static_cast<std::uint64_t> (sec.blocksReceived - 1) * protocol::outputReportSize;
        bytesReceived += std::min<std::uint64_t> (protocol::outputReportSize, sec.length - before);

        if (sec.blocksReceived < sec.blocksExpected)
            return protocol::replyAck;

        // The number is kept because current is cleared first. The phase goes back to started
        // before the check, so that even after a failed section the device waits for the next
        // request.
        const int k = current;
        phase = Phase::started;
        current = 0;
        if (! complete (k))
            return protocol::replyError;
        // The special reply belongs to the highest section number, not to whichever section
        // happens to come last; if that section is declined, this reply is not given.
        return k == protocol::sectionCount ? protocol::replyLastSectionEnd : protocol::replySectionEnd;
    }

    /** Checks a section whose blocks are all in; true when it is intact. */
    bool complete (int k)
    {
        auto& s = *session();
        auto& sec = s.sections[static_cast<std::size_t> (k - 1)];
        sec.state = SectionState::complete;
        // The filler has to be checked before the resize drops it. A length of 1500 arrives as
        // 2048 bytes, of which the last 548 must be 0xFF. The CRC then covers the 1500 bytes
        // alone.
        sec.paddingOk = allBytesAre (sec.data.data() + sec.length, sec.data.data() + sec.data.size(), 0xFF);
        sec.data.resize (sec.length);
        sec.receivedCrc = zeq::calcCRC (sec.data.data(), static_cast<long> (sec.data.size()));
        sec.crcOk = sec.receivedCrc == sec.crc;

        if (! sec.crcOk)
            s.problems.push_back (
                format ("section %ld: CRC 0x%04lX received, 0x%04lX announced", k, sec.receivedCrc, sec.crc));
        if (! sec.paddingOk)
            s.problems.push_back (format ("section %ld: the last block's filler is not all 0xFF", k));
        return sec.crcOk && sec.paddingOk;
    }

    // Reached from started, receiving and finishing. A section still open is given up, but the
    // request is answered all the same, busy or finished as the plan says.
    std::uint8_t finish()
    {
        auto& s = *session();
        if (phase == Phase::receiving)
        {
            auto& sec = s.sections[static_cast<std::size_t> (current - 1)];
            sec.state = SectionState::aborted;
            s.problems.push_back (format ("section %ld: finish request after %ld of %ld blocks", current,
                                          sec.blocksReceived, sec.blocksExpected));
            current = 0;
        }

        // Raised after classify() has read it, so the first request is poll 0.
        ++s.finishRequests;
        if (faults.plan().answersBusy (busyGiven))
        {
            ++busyGiven;
            phase = Phase::finishing;
            return protocol::replyBusy;
        }
        s.finished = true;
        phase = Phase::finished;
        return protocol::replyFinished;
    }

    /** A wrong-code fault changes what the device answers, and the device then acts as it has
        answered: a section answered with anything but 0xF9 is declined (the updater sends no data
        for it), one answered 0xF9 is accepted; a start answered with anything but 0xF8 is
        refused; a finish request answered busy, or with a failure, leaves the device still
        finishing, one answered 0xFC has finished. */
    void settle (const Step& step, std::uint8_t answered)
    {
        // Without a session, as after a stray packet before the first start, there is no state to
        // adjust.
        auto* s = session();
        if (s == nullptr)
            return;

        switch (step.kind)
        {
            case StepKind::start:
                if (answered != protocol::replyStartOk)
                    phase = Phase::idle;
                break;

            case StepKind::section:
            {
                auto& sec = s->sections[static_cast<std::size_t> (step.section - 1)];
                // An empty section never passes through receiving; it is already complete when its
                // request is answered, so that state has to count as accepted too.
                const bool accepted = sec.state == SectionState::receiving
                                      || (sec.state == SectionState::complete && sec.blocksExpected == 0);
                if (accepted && answered != protocol::replyAck)
                {
                    sec.state = SectionState::declined;
                    sec.data.clear();
                    phase = Phase::started;
                    current = 0;
                }
                else if (sec.state == SectionState::declined && answered == protocol::replyAck)
                {
                    // The plan declined the section but the updater will read an acknowledgement
                    // and send data, so the device must now collect it. The reply code accept()
                    // returns is not needed.
                    accept (step.section);
                }
                break;
            }

            case StepKind::finish:
                if (answered == protocol::replyFinished)
                {
                    s->finished = true;
                    phase = Phase::finished;
                }
                else
                {
                    // Takes back what finish() may have set; in finishing the next finish request
                    // is recognised again as a further poll.
                    s->finished = false;
                    phase = Phase::finishing;
                }
                break;

            // A wrong code for a block leaves the state alone: the block stays stored and counted,
            // whatever the updater was told.
            case StepKind::block:
            case StepKind::unexpected: break;
        }
    }

    // Measured on the steady clock from the model's construction, so changes of the system time do
    // not disturb the restart times.
    std::int64_t msSinceMade() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - madeAt)
            .count();
    }

    /** Whether a reply of code just made for step finished a session the device took whole (its
        firmware takes the update) and the plan restarts the device: then the restart is recorded,
        to be asked of the transport. After a failed update the device stays as it is. */
    bool restartsAfter (const Step& step, std::uint8_t code)
    {
        // The phase is checked as well as the code, so this has to run after settle() has brought
        // the two into line.
        if (! restartPlan.enabled || step.kind != StepKind::finish || code != protocol::replyFinished
            || phase != Phase::finished || ! session()->accepted())
            return false;
        RestartRecord restart;
        restart.session = static_cast<int> (records.sessions.size()) - 1;
        // Either the old number is kept, as if the new firmware had not taken hold, or the start
        // packet's digits become the new one.
        restart.releaseNumber = restartPlan.keepsOldRelease ? release
                                                            : releaseNumberOfVersion (session()->versionDigits);
        restart.finishedAtMs = msSinceMade();
        records.restarts.push_back (restart);
        restartRelease = restart.releaseNumber;
        return true;
    }

    /** The restart asked of the transport is over: the device reports its new release number. */
    void completeRestart()
    {
        // Nothing is pending on an ordinary plug-in, and the release number stays.
        if (! restartRelease)
            return;
        release = *restartRelease;
        records.releaseNumber = release;
        restartRelease.reset();
        // The list may be empty although a restart was pending, because clearRecords() can run in
        // between. A time already entered is not overwritten.
        if (! records.restarts.empty() && ! records.restarts.back().backAtMs)
            records.restarts.back().backAtMs = msSinceMade();
    }

    // Spreads the busy answers between the data progress and 100. finish() has already counted the
    // current one: with base 40 and a busy count of 2, the polls report 40 + 60 * 1 / 3 = 60, then
    // 80, then 100 with the finished reply.
    std::uint8_t finishProgress (std::uint8_t code)
    {
        if (code == protocol::replyFinished)
            return 100;
        const int base = progress();
        return static_cast<std::uint8_t> (base + (100 - base) * busyGiven / (faults.plan().finishBusyCount + 1));
    }
};

//==============================================================================
std::uint16_t releaseNumberOfVersion (const std::array<std::uint8_t, 3>& versionDigits)
{
    // One nibble per digit, as in a binary-coded decimal release number: 1, 0, 2 become 0x0102.
    return static_cast<std::uint16_t> ((versionDigits[0] & 15) << 8 | (versionDigits[1] & 15) << 4
                                       | (versionDigits[2] & 15));
}

DeviceModel::DeviceModel (std::uint16_t releaseNumber, FaultPlan faultPlan, RestartPlan restart)
    : impl (std::make_unique<Impl>())
{
    impl->release = releaseNumber;
    impl->faults = ActiveFaultPlan (std::move (faultPlan));
    impl->restartPlan = restart;
    impl->records.releaseNumber = releaseNumber;
}

// Defined here because destroying Impl needs its full definition, which only this file has.
DeviceModel::~DeviceModel() = default;

std::uint16_t DeviceModel::releaseNumber() const
{
    const std::lock_guard<std::mutex> hold (impl->mutex);
    return impl->release;
}

// Takes effect with the next finish reply; a restart already recorded goes ahead as it was
// planned.
void DeviceModel::setRestartPlan (RestartPlan plan)
{
    const std::lock_guard<std::mutex> hold (impl->mutex);
    impl->restartPlan = plan;
}

// Replaces the active plan as a whole, from the next packet on. The busy answers already given in
// the session stay counted.
void DeviceModel::setFaultPlan (FaultPlan plan)
{
    const std::lock_guard<std::mutex> hold (impl->mutex);
    impl->faults = ActiveFaultPlan (std::move (plan));
}

void DeviceModel::setTransport (DeviceTransport* transport)
{
    const std::lock_guard<std::mutex> hold (impl->mutex);
    impl->transport = transport;
}

// Handles one packet under the lock: classify it, pick a fault, let the device act, shape the
// reply and record it all. An empty result means that no reply is sent, because of an unplug or a
// no-reply fault.
std::optional<InputReport> DeviceModel::handleOutputReport (const std::uint8_t* data, std::size_t length)
{
    std::optional<InputReport> reply;
    // Requests to the transport are only noted under the lock and made after it is released. If
    // the transport called onPlugged() from within such a request, the lock still being held would
    // block it for good.
    DeviceTransport* unplugVia = nullptr;
    std::chrono::milliseconds comeBackAfter { 0 };
    DeviceTransport* restartVia = nullptr;
    RestartPlan restart;
    std::uint16_t restartRelease = 0;
    {
        const std::lock_guard<std::mutex> hold (impl->mutex);
        auto& m = *impl;

        PacketRecord record;
        record.index = m.records.packets.size();
        record.length = length;
        // Copies no more than both the packet and the record's head hold, so a short packet is not
        // read past its end.
        if (data != nullptr)
            std::copy_n (data, std::min (length, record.head.size()), record.head.begin());

        record.step = m.classify (data, length);
        record.session = record.step.kind == StepKind::start ? static_cast<int> (m.records.sessions.size())
                         : (m.phase == Phase::idle || m.phase == Phase::finished || m.records.sessions.empty())
                             ? -1
                             : static_cast<int> (m.records.sessions.size()) - 1;

        // Chosen before process() runs, since an unplug must leave the packet without effect.
        const StepFault* fault = m.faults.take (record.step, m.isLastBlock (record.step));
        if (fault != nullptr)
            record.fault = faultName (fault->kind);

        if (fault != nullptr && fault->kind == FaultKind::unplug)
        {
            // Gone before acting on the packet.
            m.records.packets.push_back (record);
            unplugVia = m.transport;
            comeBackAfter = fault->delay;
        }
        else
        {
            // The progress below is worked out from the device's own code. A wrong-code fault
            // later replaces only byte 0 of the reply, not the percentage.
            std::uint8_t code = m.process (record.step, data, length);
            std::uint8_t progress = (code == protocol::replyBusy || code == protocol::replyFinished)
                                        ? m.finishProgress (code)
                                        : m.progress();

            // If the fault names the code the device gives anyway, its state already fits and
            // settle() is not needed.
            if (fault != nullptr && fault->kind == FaultKind::wrongCode && fault->code != code)
            {
                code = fault->code;
                m.settle (record.step, code);
            }

            // With a no-reply fault the device has still acted on the packet; only the answer is
            // missing. A restart is then not started either, as it hangs on a reply being made.
            if (fault == nullptr || fault->kind != FaultKind::noReply)
            {
                InputReport report;
                report.bytes[0] = code;
                report.bytes[1] = progress;
                if (fault != nullptr && fault->kind == FaultKind::lateReply)
                    report.delay = fault->delay;
                reply = report;
                record.reply = code;
                if (m.restartsAfter (record.step, code))
                {
                    restartVia = m.transport;
                    restart = m.restartPlan;
                    restartRelease = *m.restartRelease;
                }
            }
            record.progress = progress;
            m.records.packets.push_back (record);
        }
    }

    if (unplugVia != nullptr)
        unplugVia->requestUnplug (comeBackAfter);
    // Asked for before the reply is handed back to the caller, so the transport learns of the
    // restart first.
    if (restartVia != nullptr)
        restartVia->requestRestart (restart.after, restart.away, restartRelease);
    return reply;
}

// Brings the device up afresh. A pending restart is completed first, then an unfinished session is
// closed with a problem, and the session's counters return to zero. Records of earlier sessions
// are kept.
void DeviceModel::onPlugged()
{
    const std::lock_guard<std::mutex> hold (impl->mutex);
    auto& m = *impl;
    m.completeRestart();
    if (m.phase != Phase::idle && m.phase != Phase::finished)
    {
        auto* s = m.session();
        if (m.phase == Phase::receiving)
            s->sections[static_cast<std::size_t> (m.current - 1)].state = SectionState::aborted;
        s->problems.push_back ("the device was unplugged before the finish request");
    }
    m.phase = Phase::idle;
    m.current = 0;
    m.lastRequested = 0;
    m.bytesReceived = 0;
    m.busyGiven = 0;
}

// Returns a copy made under the lock, so the caller can read it while further packets arrive.
ModelReport DeviceModel::report() const
{
    const std::lock_guard<std::mutex> hold (impl->mutex);
    return impl->records;
}

std::string DeviceModel::reportJson() const
{
    // report() takes the lock itself and releases it before the text is built; locking here as
    // well would deadlock.
    return modelReportJson (report());
}

bool DeviceModel::writeReportJson (const std::string& path) const
{
    return writeModelReportJson (report(), path);
}

void DeviceModel::clearRecords()
{
    const std::lock_guard<std::mutex> hold (impl->mutex);
    // Saved because the fresh ModelReport would lose it, and the release number describes the
    // device rather than its past sessions.
    const auto release = impl->records.releaseNumber;
    impl->records = ModelReport {};
    impl->records.releaseNumber = release;
}

} // namespace zeq::emulator
