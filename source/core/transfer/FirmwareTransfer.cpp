#include "transfer/FirmwareTransfer.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <vector>

namespace zeq::transfer
{

namespace
{
bool accepted (const Reply& reply, std::uint8_t expected)
{
    return reply.answered && reply.code == expected;
}

/** Sends the accepted section k in whole blocks. False on a failure that abandons the update. */
bool sendSectionData (TransferLink& link, const SectionTable& table, int k, double& deviceProgress)
{
    const std::uint32_t length = table.sectionLength[k - 1];
    const std::uint64_t blocks = blockCount (length);
    const std::uint64_t bufferSize = blocks * packetSize;

    // One buffer of whole blocks, 0xFF where the data ends (or where a shortened file stops).
    // A section too large for memory fails the update instead of ending the program.
    if (bufferSize > std::numeric_limits<std::size_t>::max())
        return false;
    std::vector<std::uint8_t> buffer;
    try
    {
        buffer.assign (static_cast<std::size_t> (bufferSize), 0xFF);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    if (! link.readSectionData (sectionDataOffset (table, k), length, buffer.data()))
        return false;

    for (std::uint64_t i = 0; i < blocks; ++i)
    {
        link.setProgress (deviceProgress / 100.0);
        const Reply reply = link.exchange (buffer.data() + i * packetSize, blockTimeoutMs);
        const std::uint8_t expected = (i + 1 < blocks) ? REPLY_ACK : sectionEndReply (k);
        if (! accepted (reply, expected))
            return false;
        deviceProgress = reply.progress;
    }
    return true;
}

/** Sections 1..7. False as soon as a failure abandons the remaining sections. */
bool sendSections (TransferLink& link, const SectionTable& table)
{
    double deviceProgress = 0.0;
    for (int k = 1; k <= upd::sectionCount; ++k)
    {
        const Packet request = makeSectionRequest (k);
        const Reply reply = link.exchange (request.data(), sectionTimeoutMs);
        if (! reply.answered)
            return false;
        if (reply.code != REPLY_ACK)
            continue; // declined: no data for this section
        if (! sendSectionData (link, table, k, deviceProgress))
            return false;
    }
    return true;
}

/** The finish request, asked again while the device is busy. True on 0xFC. */
bool finish (TransferLink& link)
{
    const Packet request = makeFinishRequest();
    for (;;)
    {
        const Reply reply = link.exchange (request.data(), finishTimeoutMs);
        if (! reply.answered || (reply.code != REPLY_FINISHED && reply.code != REPLY_BUSY))
            return false;
        link.setProgress (reply.progress / 100.0);
        link.pause (finishPauseMs);
        if (reply.code == REPLY_FINISHED)
            return true;
    }
}

bool transfer (TransferLink& link, int updVersion, int updTotalLength, const SectionTable& table)
{
    if (updTotalLength <= 0)
        return false;

    const Packet start = makeStartPacket (updVersion, static_cast<std::uint32_t> (updTotalLength), table);
    if (! accepted (link.exchange (start.data(), startTimeoutMs), REPLY_START_OK))
        return false;

    const bool sectionsSent = sendSections (link, table);
    const bool finished = finish (link); // also after a failure: the device is told to end
    return sectionsSent && finished;
}
} // namespace

bool runFirmwareTransfer (TransferLink& link, int updVersion, int updTotalLength, const SectionTable& table)
{
    link.requestSequence (seqUpdating);
    link.setProgress (0.0);
    const bool success = transfer (link, updVersion, updTotalLength, table);
    link.requestSequence (success ? seqComplete : seqError);
    return success;
}

bool readUpdateFileRange (const std::string& utf8Path, std::uint64_t offset, std::uint32_t length, std::uint8_t* dst)
{
    std::ifstream in (std::filesystem::u8path (utf8Path), std::ios::binary);
    if (! in.is_open())
        return false;
    if (length == 0 || offset > static_cast<std::uint64_t> (std::numeric_limits<std::streamoff>::max()))
        return true;

    // A failed seek or a short read leaves the rest of dst as the caller filled it.
    if (in.seekg (static_cast<std::streamoff> (offset), std::ios::beg))
        in.read (reinterpret_cast<char*> (dst), static_cast<std::streamsize> (length));
    return true;
}

} // namespace zeq::transfer
