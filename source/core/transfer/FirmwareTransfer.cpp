#include "transfer/FirmwareTransfer.h"

#include "files/RegularFile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zeq::transfer
{

namespace
{
/** How much of the file is compared with the checked bytes per read. */
constexpr std::uint32_t compareChunk = 1u << 20;

/** One run of the transfer: the link, what it sends, and the observer told of each step. */
class Transfer
{
public:
    Transfer (TransferLink& l, int version, int total, const SectionTable& t, const std::vector<std::uint8_t>& checked,
              TransferObserver* o)
        : link (l),
          updVersion (version),
          updTotalLength (total),
          table (t),
          file (checked),
          observer (o)
    {
    }

    bool run()
    {
        setProgress (0.0);
        if (updTotalLength <= 0 || ! tableFitsTheCheckedBytes())
            return false;

        // Nothing goes out unless the file is still the one whose bytes were checked.
        const TransferStep start { TransferStep::Kind::start };
        if (! fileStillHolds (0, file.size(), true, start))
            return false;

        const Packet packet = makeStartPacket (updVersion, static_cast<std::uint32_t> (updTotalLength), table);
        const Reply reply = exchange (start, packet.data(), startTimeoutMs);
        if (! expect (start, reply, REPLY_START_OK))
            return false;

        const bool sectionsSent = sendSections();
        const bool finished = finish(); // also after a failure: the device is told to end
        return sectionsSent && finished;
    }

private:
    bool tableFitsTheCheckedBytes() const
    {
        std::uint64_t end = upd::fileHeaderSize;
        for (int k = 1; k <= upd::sectionCount; ++k)
            end += upd::sectionOverhead + table.sectionLength[k - 1];
        return end <= file.size();
    }

    /** Sets the progress on the link and tells the observer. */
    void setProgress (double value)
    {
        link.setProgress (value);
        if (observer != nullptr)
            observer->progressSet (value);
    }

    /** Tells the observer of the step whose packet goes out next. */
    void announce (const TransferStep& step)
    {
        if (observer != nullptr)
            observer->stepBegins (step);
    }

    /** Announces the step and exchanges its packet. */
    Reply exchange (const TransferStep& step, const std::uint8_t* packet, int timeoutMs)
    {
        announce (step);
        return send (step, packet, timeoutMs);
    }

    /** Exchanges the packet of a step already announced. */
    Reply send (const TransferStep& step, const std::uint8_t* packet, int timeoutMs)
    {
        const Reply reply = link.exchange (packet, timeoutMs);
        if (observer != nullptr)
            observer->stepAnswered (step, reply);
        lastTimeoutMs = timeoutMs;
        return reply;
    }

    /** Whether reply is the expected code; reports the first failure when not. */
    bool expect (const TransferStep& step, const Reply& reply, std::uint8_t expected)
    {
        if (reply.answered && reply.code == expected)
            return true;
        TransferFailure failure;
        failure.kind = reply.answered ? TransferFailure::Kind::wrongReply : TransferFailure::Kind::noReply;
        failure.step = step;
        failure.reply = reply;
        failure.expected = expected;
        failure.timeoutMs = lastTimeoutMs;
        fail (failure);
        return false;
    }

    void fail (const TransferFailure& failure)
    {
        if (failed)
            return;
        failed = true;
        if (observer != nullptr)
            observer->failed (failure);
    }

    /** Whether the file still holds the checked bytes [offset, offset + length), and, with toEnd,
        nothing after them. Reports the failure at step when not. */
    bool fileStillHolds (std::uint64_t offset, std::uint64_t length, bool toEnd, const TransferStep& step)
    {
        std::vector<std::uint8_t> now (static_cast<std::size_t> (std::clamp<std::uint64_t> (length, 1, compareChunk)));
        for (std::uint64_t done = 0; done < length;)
        {
            const auto want = static_cast<std::uint32_t> (std::min<std::uint64_t> (length - done, compareChunk));
            const FileRead got = link.readUpdateFile (offset + done, want, now.data());
            if (got.outcome != FileRead::Outcome::read)
                return readProblem (got, step);
            const auto checked = file.begin() + static_cast<std::ptrdiff_t> (offset + done);
            if (got.count != want || ! std::equal (now.begin(), now.begin() + want, checked))
                return fileProblem (TransferFailure::Kind::fileChanged, step);
            done += want;
        }
        if (! toEnd)
            return true;

        // One byte more is asked for: the file must have none.
        const FileRead beyond = link.readUpdateFile (offset + length, 1, now.data());
        if (beyond.outcome != FileRead::Outcome::read)
            return readProblem (beyond, step);
        return beyond.count == 0 || fileProblem (TransferFailure::Kind::fileChanged, step);
    }

    /** Reports a read of the file that gave no bytes to compare: always false. */
    bool readProblem (const FileRead& read, const TransferStep& step)
    {
        switch (read.outcome)
        {
            case FileRead::Outcome::stopped:
            {
                // As the step's own exchange would end after the stop: unanswered at once.
                TransferFailure failure;
                failure.kind = TransferFailure::Kind::noReply;
                failure.step = step;
                fail (failure);
                return false;
            }
            case FileRead::Outcome::notRegularFile: return fileProblem (TransferFailure::Kind::fileChanged, step);
            case FileRead::Outcome::unreadable:
            case FileRead::Outcome::read: break;
        }
        return fileProblem (TransferFailure::Kind::fileUnreadable, step);
    }

    bool fileProblem (TransferFailure::Kind kind, const TransferStep& step)
    {
        TransferFailure failure;
        failure.kind = kind;
        failure.step = step;
        fail (failure);
        return false;
    }

    /** Sections 1..7. False as soon as a failure abandons the remaining sections. */
    bool sendSections()
    {
        double deviceProgress = 0.0;
        for (int k = 1; k <= upd::sectionCount; ++k)
        {
            const TransferStep request { TransferStep::Kind::sectionRequest, k };
            const std::uint32_t length = table.sectionLength[k - 1];
            const std::uint64_t headerOffset = sectionDataOffset (table, k) - upd::sectionHeaderSize;
            if (! fileStillHolds (headerOffset, length + upd::sectionOverhead, false, request))
                return false;

            const Packet packet = makeSectionRequest (k);
            const Reply reply = exchange (request, packet.data(), sectionTimeoutMs);
            if (! reply.answered)
                return expect (request, reply, REPLY_ACK);
            if (reply.code != REPLY_ACK)
                continue; // declined: no data for this section
            if (! sendSectionData (k, deviceProgress))
                return false;
        }
        return true;
    }

    /** Sends the accepted section k in whole blocks, from the checked bytes. False on a failure
        that abandons the update. */
    bool sendSectionData (int k, double& deviceProgress)
    {
        const std::uint32_t length = table.sectionLength[k - 1];
        const std::uint64_t blocks = blockCount (length);
        const std::uint8_t* data = file.data() + sectionDataOffset (table, k);

        Packet block;
        for (std::uint64_t i = 0; i < blocks; ++i)
        {
            // Whole blocks; 0xFF where the section's data ends.
            const std::uint64_t from = i * packetSize;
            const auto n = static_cast<std::size_t> (std::min<std::uint64_t> (packetSize, length - from));
            std::copy (data + from, data + from + n, block.begin());
            std::fill (block.begin() + static_cast<std::ptrdiff_t> (n), block.end(), 0xFF);

            const TransferStep step { TransferStep::Kind::dataBlock, k, static_cast<int> (i + 1),
                                      static_cast<int> (blocks) };
            announce (step);
            setProgress (deviceProgress / 100.0);
            const Reply reply = send (step, block.data(), blockTimeoutMs);
            if (! expect (step, reply, (i + 1 < blocks) ? REPLY_ACK : sectionEndReply (k)))
                return false;
            deviceProgress = reply.progress;
        }
        if (observer != nullptr)
            observer->sectionReceived (k, length);
        return true;
    }

    /** The finish request, asked again while the device is busy. True on 0xFC. */
    bool finish()
    {
        const Packet request = makeFinishRequest();
        for (int poll = 1;; ++poll)
        {
            const TransferStep step { TransferStep::Kind::finishRequest, 0, 0, 0, poll };
            const Reply reply = exchange (step, request.data(), finishTimeoutMs);
            if (! reply.answered || (reply.code != REPLY_FINISHED && reply.code != REPLY_BUSY))
                return expect (step, reply, REPLY_FINISHED);
            setProgress (reply.progress / 100.0);
            link.pause (finishPauseMs);
            if (reply.code == REPLY_FINISHED)
                return true;
        }
    }

    TransferLink& link;
    const int updVersion;
    const int updTotalLength;
    const SectionTable& table;
    const std::vector<std::uint8_t>& file;
    TransferObserver* const observer;
    int lastTimeoutMs = 0;
    bool failed = false;
};
} // namespace

bool runFirmwareTransfer (TransferLink& link, int updVersion, int updTotalLength, const SectionTable& table,
                          const std::vector<std::uint8_t>& checkedFile, TransferObserver* observer)
{
    return Transfer (link, updVersion, updTotalLength, table, checkedFile, observer).run();
}

FileRead readUpdateFileRange (const std::string& utf8Path, std::uint64_t offset, std::uint32_t length,
                              std::uint8_t* dst)
{
    platform::RegularFile file (utf8Path);
    switch (file.status())
    {
        case platform::FileStatus::ok: break;
        case platform::FileStatus::notRegularFile: return { FileRead::Outcome::notRegularFile };
        case platform::FileStatus::missing:
        case platform::FileStatus::notReadable:
        case platform::FileStatus::tooLarge: return { FileRead::Outcome::unreadable };
    }
    const std::int64_t got = file.read (offset, dst, length);
    if (got < 0)
        return { FileRead::Outcome::unreadable };
    return { FileRead::Outcome::read, static_cast<std::uint32_t> (got) };
}

FileRead readBytesRange (const std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint32_t length,
                         std::uint8_t* dst)
{
    if (offset >= bytes.size())
        return { FileRead::Outcome::read, 0 };
    const auto n = static_cast<std::size_t> (std::min<std::uint64_t> (length, bytes.size() - offset));
    std::copy_n (bytes.begin() + static_cast<std::ptrdiff_t> (offset), n, dst);
    return { FileRead::Outcome::read, static_cast<std::uint32_t> (n) };
}

} // namespace zeq::transfer
