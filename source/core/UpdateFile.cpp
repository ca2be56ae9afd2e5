/*
 * Decides whether an update file is usable and fills the table that describes its sections.
 * validateUpdateFile reads the file once into memory and hands the buffer to validateUpdateImage,
 * which walks the seven sections in order, each one's length giving the place of the next, and
 * stops at the first that fails. Failures to open or read go to the file status, failures of form
 * to the problem, and both return 0. After a failure the table may be partly filled.
 */
#include "UpdateFile.h"

#include "Crc16.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

namespace zeq
{

std::uint16_t calcCRC (const unsigned char* data, long length)
{
    // Augmented bit-serial form: the message bits pass through a 25-bit register; bit 24 is the
    // bit shifted out, and 0x1102100 both clears it and applies 0x1021 to bits 8..23.
    std::uint32_t reg = 0;

    auto shiftOnce = [&reg] {
        reg <<= 1;
        if ((reg & 0x1000000u) != 0)
            reg ^= 0x1102100u;
    };

    for (long i = 0; i < length; ++i)
    {
        // After eight shifts the low eight bits are zero again, since the XOR reaches down only to
        // bit 8, so OR loads the byte whole.
        reg |= data[i];
        for (int bit = 0; bit < 8; ++bit)
            shiftOnce();
    }

    // Sixteen zero bits push the last two bytes out through bit 24; without them those bytes would
    // not be fully divided.
    for (int bit = 0; bit < 16; ++bit)
        shiftOnce();

    return static_cast<std::uint16_t> ((reg >> 8) & 0xFFFFu);
}

unsigned char ConvertAsciiToHex (unsigned char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned char> (c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned char> (c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned char> (c - 'A' + 10);
    return 0;
}

int beki (int base, int exponent)
{
    int result = 1;
    for (int i = 0; i < exponent; ++i)
        result *= base;
    return result;
}

int headerVersion (const unsigned char* file)
{
    const auto* v = file + upd::versionOffset;
    // Bytes that are not digits can make the result negative: "00/" gives -1, the value otherwise
    // used for a missing header.
    return (v[0] - 48) * 100 + (v[1] - 48) * 10 + (v[2] - 48);
}

std::uint64_t sectionDataOffset (const SectionTable& table, int k)
{
    std::uint64_t offset = upd::firstDataOffset;
    // For k = 3 with lengths 100 and 50 the result is 72 + 138 + 88 = 298.
    for (int m = 1; m < k; ++m)
        offset += table.sectionLength[m - 1] + upd::sectionOverhead;
    return offset;
}

static std::uint32_t readLE32 (const unsigned char* p)
{
    return static_cast<std::uint32_t> (p[0]) | (static_cast<std::uint32_t> (p[1]) << 8)
           | (static_cast<std::uint32_t> (p[2]) << 16) | (static_cast<std::uint32_t> (p[3]) << 24);
}

int validateUpdateImage (const unsigned char* file, std::size_t size, const unsigned char* tag, int* version,
                         SectionTable& table, UpdateFileProblem* problem)
{
    auto fail = [problem] (int section, const char* reason) {
        if (problem != nullptr)
            *problem = { section, reason };
        return 0;
    };

    if (version != nullptr)
        *version = -1;

    if (file == nullptr || size < upd::fileHeaderSize)
        return fail (0, "shorter than the 36-byte file header");

    if (version != nullptr)
        *version = headerVersion (file);

    // Positions are 64-bit so that a huge declared length cannot wrap around.
    std::uint64_t s = upd::fileHeaderSize;

    for (int i = 0; i < upd::sectionCount; ++i)
    {
        if (s + upd::sectionHeaderSize > size)
            return fail (i + 1, "section header runs past the end of the file");

        const unsigned char* header = file + s;

        if (std::memcmp (header, tag, upd::tagSize) != 0)
            return fail (i + 1, "model tag does not match");

        const unsigned char* digits = header + upd::sectionVersionOffset;
        // "12aF" gives 4096 + 512 + 160 + 15 = 4783; a byte that is no hexadecimal digit counts as
        // 0 and does not fail the section.
        table.sectionVersion[i] = static_cast<std::uint16_t> (
            ConvertAsciiToHex (digits[0]) * 4096 + ConvertAsciiToHex (digits[1]) * 256
            + ConvertAsciiToHex (digits[2]) * 16 + ConvertAsciiToHex (digits[3]));
        table.sectionFlag[i] = header[upd::flagOffset] == 'Y' ? 1 : 0;

        const std::uint32_t length = readLE32 (header + upd::lengthOffset);
        table.sectionLength[i] = length;

        // Must come before the CRC, which reads length bytes, and before the read of the two
        // stored bytes after them.
        if (s + upd::sectionOverhead + length > size)
            return fail (i + 1, "data and CRC run past the end of the file");

        const unsigned char* data = header + upd::sectionHeaderSize;
        table.sectionCrc[i] = crc16Xmodem (data, length); // calcCRC's values, a table at a time

        const unsigned stored = data[length] + 256u * data[length + 1];
        if (stored != table.sectionCrc[i])
            return fail (i + 1, "CRC does not match the data");

        s += length + upd::sectionOverhead;
    }

    // Seven sections have passed, so size is at least 302 and the subtraction cannot wrap.
    if (size - upd::emptyFileSize > static_cast<std::size_t> (INT_MAX))
        return fail (0, "too large");

    return static_cast<int> (size - upd::emptyFileSize);
}

int validateUpdateFile (const std::string& path, const unsigned char* tag, int* version, SectionTable& table,
                        platform::FileStatus* fileStatus, UpdateFileProblem* problem,
                        std::vector<std::uint8_t>* checkedBytes)
{
    if (version != nullptr)
        *version = -1;
    if (checkedBytes != nullptr)
        checkedBytes->clear();
    const auto told = [fileStatus] (platform::FileStatus status) {
        if (fileStatus != nullptr)
            *fileStatus = status;
        return 0;
    };

    platform::RegularFile file (path);
    if (file.status() != platform::FileStatus::ok)
        return told (file.status());

    const std::uint64_t size = file.size();
    // The same limit as in validateUpdateImage, tested before allocating: beyond it only the 36
    // header bytes are read, enough for the version.
    const bool tooLarge = size > upd::emptyFileSize + static_cast<std::uint64_t> (INT_MAX);
    const auto toRead = tooLarge ? upd::fileHeaderSize : static_cast<std::size_t> (size);

    // One allocation of the file's size (or of its header alone when it is too large). A file
    // that is shorter by now than when it was opened cannot be read as it was.
    std::vector<std::uint8_t> buffer;
    try
    {
        buffer.resize (toRead);
    }
    catch (const std::bad_alloc&)
    {
        return told (platform::FileStatus::notReadable);
    }
    if (file.read (0, buffer.data(), toRead) != static_cast<std::int64_t> (toRead))
        return told (platform::FileStatus::notReadable);
    // The file has been read, so whatever fails from here on is reported through problem; the 0
    // that told returns is not used.
    told (platform::FileStatus::ok);

    if (tooLarge)
    {
        if (version != nullptr)
            *version = headerVersion (buffer.data());
        if (problem != nullptr)
            *problem = { 0, "too large" };
        return 0;
    }

    const int result = validateUpdateImage (buffer.data(), buffer.size(), tag, version, table, problem);
    // The table holds copies, not pointers into the buffer, so the buffer can be moved out. The
    // caller gets the very bytes that were checked, without a second read.
    if (result > 0 && checkedBytes != nullptr)
        *checkedBytes = std::move (buffer);
    return result;
}

} // namespace zeq
