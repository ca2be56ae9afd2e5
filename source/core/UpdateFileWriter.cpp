/*
 * Assembles an update image in memory by appending each section's header, data and CRC to a blank
 * file header, in the layout that validateUpdateImage reads back.
 */
#include "UpdateFileWriter.h"

#include <cstdio>
#include <cstring>

namespace zeq
{

static void putLE32 (std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t> (v >> (8 * i));
}

std::vector<std::uint8_t> buildUpdateImage (const std::string& versionDigits,
                                            const std::array<SectionSource, upd::sectionCount>& sections)
{
    std::vector<std::uint8_t> file (upd::fileHeaderSize, ' ');
    // The second bound keeps a short version string from being read past its end; the missing
    // digits stay blank.
    for (std::size_t i = 0; i < 3 && i < versionDigits.size(); ++i)
        file[upd::versionOffset + i] = static_cast<std::uint8_t> (versionDigits[i]);

    for (const auto& section : sections)
    {
        std::uint8_t header[upd::sectionHeaderSize];
        std::memset (header, ' ', sizeof (header));
        std::memcpy (header, upd::modelTag, upd::tagSize);
        header[upd::flagOffset] = section.flag ? 'Y' : 'N';

        // Four digits and the terminator snprintf adds; a 16-bit version never needs more than
        // FFFF, and only the digits are copied.
        char digits[5];
        std::snprintf (digits, sizeof (digits), "%04X", static_cast<unsigned> (section.version));
        std::memcpy (header + upd::sectionVersionOffset, digits, 4);

        const auto length = static_cast<std::uint32_t> (section.data.size());
        putLE32 (header + upd::lengthOffset, length);

        file.insert (file.end(), header, header + sizeof (header));
        file.insert (file.end(), section.data.begin(), section.data.end());

        const auto crc = calcCRC (section.data.data(), static_cast<long> (section.data.size()));
        // Low byte first, as validation reads it: 0x31C3 is stored as C3 31.
        file.push_back (static_cast<std::uint8_t> (crc & 0xFF));
        file.push_back (static_cast<std::uint8_t> (crc >> 8));
    }

    return file;
}

} // namespace zeq
