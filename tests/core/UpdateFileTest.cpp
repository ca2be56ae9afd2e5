/*
 * Checks two CRC-16 routines, two small number helpers and the validation of a whole update image
 * held in memory. The image tests build bytes from a set of sections, often damage them at an
 * offset found by headerOffset, and hand them to validate, which fills a SectionTable and reports
 * a version and a result. Expected values mostly come from the same sections, but some tests also
 * hold fixed lengths that must follow any change to sampleSections. calcCRC is checked against
 * fixed values and in turn serves as the reference for crc16Xmodem and the section CRCs.
 */
#include "UpdateFile.h"
#include "UpdateFileWriter.h"
#include "Crc16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <random>

using namespace zeq;

namespace
{
const auto* tag = reinterpret_cast<const unsigned char*> (upd::modelTag);

// strlen leaves out the terminating zero, so "" gives an empty vector and the CRC tables also
// cover zero-length input.
std::vector<std::uint8_t> bytes (const char* text)
{
    return { text, text + std::strlen (text) };
}

// Values step by 7 and wrap at 256: seed 3 gives 3, 10, 17 and so on, with index 36 at 255 and
// index 37 at 6. Neighbouring bytes therefore differ.
std::vector<std::uint8_t> pattern (std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> v (n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t> (seed + i * 7);
    return v;
}

// Seven sections of different lengths, one empty, flags and versions varied.
std::array<SectionSource, upd::sectionCount> sampleSections()
{
    std::array<SectionSource, upd::sectionCount> s;
    // The lengths add up to 4415. Outcomes and TableIsWrittenUpToTheFailingSection rely on section
    // 4 (index 3) holding 1025 bytes.
    const std::size_t lengths[] = { 1024, 1, 0, 1025, 300, 2048, 17 };
    for (int i = 0; i < upd::sectionCount; ++i)
    {
        s[static_cast<std::size_t> (i)].data = pattern (lengths[i], static_cast<std::uint8_t> (i * 31));
        s[static_cast<std::size_t> (i)].version = static_cast<std::uint16_t> (0x1A2B + i);
        s[static_cast<std::size_t> (i)].flag = (i % 2) == 0;
    }
    return s;
}

// Returns 0 for an invalid image, else the count of bytes beyond the fixed headers and CRCs.
// version may be null.
int validate (const std::vector<std::uint8_t>& file, int* version, SectionTable& table)
{
    // A private copy of exactly the file's size, so a read past the end is caught by ASan.
    std::unique_ptr<unsigned char[]> exact (new unsigned char[file.size() + (file.empty() ? 1 : 0)]);
    std::memcpy (exact.get(), file.data(), file.size());
    return validateUpdateImage (exact.get(), file.size(), tag, version, table);
}

// Offset of section k's header (k = 1..7) in a file built from sections.
std::size_t headerOffset (const std::array<SectionSource, upd::sectionCount>& sections, int k)
{
    // Sections lie back to back, each taking its data plus a fixed overhead. For the sample
    // sections, header 4 is at fileHeaderSize + 1025 + 3 * sectionOverhead, from data lengths
    // 1024, 1 and 0.
    std::size_t s = upd::fileHeaderSize;
    for (int m = 1; m < k; ++m)
        s += sections[static_cast<std::size_t> (m - 1)].data.size() + upd::sectionOverhead;
    return s;
}
} // namespace

TEST (Crc, CheckValues)
{
    const struct
    {
        const char* text;
        std::uint16_t crc;
    } cases[] = {
        { "123456789", 0x31C3 },
        { "abc", 0x9DD6 },
        { "", 0x0000 },
        { "A", 0x58E5 },
    };
    for (const auto& c : cases)
    {
        const auto data = bytes (c.text);
        EXPECT_EQ (calcCRC (data.data(), static_cast<long> (data.size())), c.crc) << c.text;
    }
}

TEST (Crc, MatchesATableDrivenReference)
{
    // An independent byte-wise formulation of CRC-16/XMODEM over a long buffer.
    const auto data = pattern (5000, 3);
    std::uint16_t crc = 0;
    for (auto b : data)
    {
        // The byte enters at the top of the register, and the top bit is tested before each shift.
        // A single byte 0x01 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth
        // gives 0x1021.
        crc ^= static_cast<std::uint16_t> (b << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<std::uint16_t> ((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    EXPECT_EQ (calcCRC (data.data(), static_cast<long> (data.size())), crc);
}

// The table-driven CRC that validation uses gives calcCRC's values: the catalogue's check values,
// and random data of every length from 0 to 64 (each tail after the eight-byte steps) and longer,
// from unaligned starts, and continued from a CRC left by an earlier part.
TEST (Crc, TableDrivenEqualsBitSerial)
{
    const struct
    {
        const char* text;
        std::uint16_t crc;
    } cases[] = {
        { "123456789", 0x31C3 },
        { "abc", 0x9DD6 },
        { "", 0x0000 },
        { "A", 0x58E5 },
    };
    for (const auto& c : cases)
    {
        const auto data = bytes (c.text);
        EXPECT_EQ (crc16Xmodem (data.data(), data.size()), c.crc) << c.text;
    }

    // The fixed seed makes a failure repeatable, since the standard defines mt19937's output
    // exactly.
    std::mt19937 random (470);
    std::vector<std::uint8_t> data (70000);
    for (auto& b : data)
        b = static_cast<std::uint8_t> (random());
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 64; ++n)
        lengths.push_back (n);
    // Lengths stay below 65000 and starts below 8, so a read ends at 65006 at the latest, inside
    // the 70000 bytes.
    for (int i = 0; i < 40; ++i)
        lengths.push_back (random() % 65000);
    for (const auto length : lengths)
    {
        const std::size_t start = random() % 8;
        const auto* p = data.data() + start;
        const auto expected = calcCRC (p, static_cast<long> (length));
        ASSERT_EQ (crc16Xmodem (p, length), expected) << "length " << length << " from " << start;
        // Lengths 0 to 2 give a cut of 0, so continuing after an empty first part is covered too;
        // 64 splits into 21 and 43.
        const std::size_t cut = length / 3;
        ASSERT_EQ (crc16Xmodem (p + cut, length - cut, crc16Xmodem (p, cut)), expected) << "in two parts, " << length;
    }
}

TEST (HexDigits, EveryByteValue)
{
    // c is an int because an unsigned char counter would wrap at 255 and never end the loop.
    for (int c = 0; c < 256; ++c)
    {
        // A byte that is no hex digit converts to 0, the same result as '0'.
        int expected = 0;
        if (c >= '0' && c <= '9')
            expected = c - '0';
        else if (c >= 'a' && c <= 'f')
            expected = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            expected = c - 'A' + 10;
        EXPECT_EQ (ConvertAsciiToHex (static_cast<unsigned char> (c)), expected) << c;
    }
}

TEST (Beki, Powers)
{
    // An exponent of zero or below gives 1.
    EXPECT_EQ (beki (10, 0), 1);
    EXPECT_EQ (beki (10, -3), 1);
    EXPECT_EQ (beki (10, 2), 100);
    EXPECT_EQ (beki (2, 10), 1024);
}

TEST (UpdateFile, ValidFileFillsTheSectionTable)
{
    const auto sections = sampleSections();
    const auto file = buildUpdateImage ("123", sections);

    SectionTable table;
    int version = 0;
    const int result = validate (file, &version, table);

    std::size_t total = 0;
    for (const auto& s : sections)
        total += s.data.size();

    EXPECT_EQ (version, 123);
    EXPECT_EQ (result, static_cast<int> (total));
    EXPECT_EQ (file.size(), total + upd::emptyFileSize);
    for (int i = 0; i < upd::sectionCount; ++i)
    {
        const auto& s = sections[static_cast<std::size_t> (i)];
        EXPECT_EQ (table.sectionVersion[i], s.version);
        EXPECT_EQ (table.sectionLength[i], s.data.size());
        EXPECT_EQ (table.sectionCrc[i], calcCRC (s.data.data(), static_cast<long> (s.data.size())));
        EXPECT_EQ (table.sectionFlag[i], s.flag ? 1 : 0);
        // The table is indexed from 0, while sectionDataOffset and headerOffset number sections
        // from 1.
        EXPECT_EQ (sectionDataOffset (table, i + 1), headerOffset (sections, i + 1) + upd::sectionHeaderSize);
    }
}

TEST (UpdateFile, HeaderFieldsAreReadAsTheFormatSays)
{
    auto sections = sampleSections();
    auto file = buildUpdateImage ("001", sections);
    const auto s2 = headerOffset (sections, 2);
    // The four digits read as 0, 0, 0 and 1, hence the version 0x0001 expected below.
    std::memcpy (&file[s2 + upd::sectionVersionOffset], "00G1", 4); // non-hex counts as 0
    file[s2 + upd::flagOffset] = 'y';                               // lower case is not a flag
    const auto s3 = headerOffset (sections, 3);
    std::memcpy (&file[s3 + upd::sectionVersionOffset], "abCD", 4); // either case

    SectionTable table;
    int version = 0;
    // The headers were edited without touching any stored CRC, and the file must still validate: a
    // section's CRC does not cover its version or flag.
    EXPECT_GT (validate (file, &version, table), 0);
    EXPECT_EQ (version, 1);
    EXPECT_EQ (table.sectionVersion[1], 0x0001);
    EXPECT_EQ (table.sectionFlag[1], 0);
    EXPECT_EQ (table.sectionVersion[2], 0xABCD);
}

TEST (UpdateFile, Outcomes)
{
    const auto sections = sampleSections();
    const auto good = buildUpdateImage ("123", sections);
    // This is 4415, the file's size less its fixed parts, which is why five appended bytes raise
    // the expected result to 4420.
    const int goodResult = static_cast<int> (good.size() - upd::emptyFileSize);
    const auto s4 = headerOffset (sections, 4);

    struct Case
    {
        const char* name;
        std::function<void (std::vector<std::uint8_t>&)> change;
        int version; // reported header version
        int result;  // 0 = invalid
    };

    // A damaged section still reports version 123, because the file header is read on its own;
    // only an image too short for that header gives -1. In section 4, offset 1025 past the section
    // header is the first byte after the data, where the stored CRC begins.
    const Case cases[] = {
        { "valid", [] (auto&) {}, 123, goodResult },
        { "extra bytes after section 7 count in the result", [] (auto& f) { f.insert (f.end(), 5, 0xAA); }, 123,
          goodResult + 5 },
        { "version 000 still validates its sections", [] (auto& f) { std::memcpy (&f[20], "000", 3); }, 0, goodResult },
        { "bad CRC in a middle section", [&] (auto& f) { f[s4 + upd::sectionHeaderSize] ^= 0x01; }, 123, 0 },
        { "stored CRC changed", [&] (auto& f) { f[s4 + upd::sectionHeaderSize + 1025] ^= 0x80; }, 123, 0 },
        { "tag with a zero byte instead of the blank", [&] (auto& f) { f[s4 + 7] = 0; }, 123, 0 },
        { "declared length past the end", [&] (auto& f) { f[s4 + upd::lengthOffset + 3] = 0xFF; }, 123, 0 },
        { "declared length 0xFFFFFFFF", [&] (auto& f) { std::memset (&f[s4 + upd::lengthOffset], 0xFF, 4); }, 123, 0 },
        { "shorter than the file header", [] (auto& f) { f.resize (35); }, -1, 0 },
        { "empty", [] (auto& f) { f.clear(); }, -1, 0 },
        { "file header only", [] (auto& f) { f.resize (36); }, 123, 0 },
    };

    for (const auto& c : cases)
    {
        auto file = good;
        c.change (file);
        SectionTable table;
        // No case expects 7, so a version left unwritten fails the comparison.
        int version = 7;
        EXPECT_EQ (validate (file, &version, table), c.result) << c.name;
        EXPECT_EQ (version, c.version) << c.name;
    }
}

TEST (UpdateFile, CutShortAtEveryBoundaryIsInvalid)
{
    const auto sections = sampleSections();
    const auto good = buildUpdateImage ("123", sections);

    // Every length from the bare header to one byte short: inside headers, data and CRCs.
    for (std::size_t n = upd::fileHeaderSize; n < good.size(); ++n)
    {
        const std::vector<std::uint8_t> file (good.begin(), good.begin() + static_cast<long> (n));
        SectionTable table;
        int version = 0;
        ASSERT_EQ (validate (file, &version, table), 0) << "length " << n;
        ASSERT_EQ (version, 123);
    }
}

TEST (UpdateFile, AllSectionsEmptyGivesZero)
{
    // The result counts data bytes, so a well-formed image without data gives 0, the same value as
    // an invalid one; the version still shows that the header was read.
    const auto file = buildUpdateImage ("123", {});
    SectionTable table;
    int version = 0;
    EXPECT_EQ (file.size(), upd::emptyFileSize);
    EXPECT_EQ (validate (file, &version, table), 0);
    EXPECT_EQ (version, 123);
}

TEST (UpdateFile, TableIsWrittenUpToTheFailingSection)
{
    auto sections = sampleSections();
    auto file = buildUpdateImage ("123", sections);
    // Byte 10 lies within section 4's 1025 data bytes, so its header stays readable and only the
    // CRC comparison fails.
    file[headerOffset (sections, 4) + upd::sectionHeaderSize + 10] ^= 0xFF; // section 4's CRC fails

    SectionTable table;
    // 0xDEAD matches no sample length, so an entry that still holds it was not written; that must
    // be so for sections 5 to 7.
    for (int i = 0; i < upd::sectionCount; ++i)
        table.sectionLength[i] = 0xDEAD;

    int version = 0;
    EXPECT_EQ (validate (file, &version, table), 0);
    EXPECT_EQ (table.sectionLength[0], 1024u);
    EXPECT_EQ (table.sectionLength[2], 0u);
    EXPECT_EQ (table.sectionLength[3], 1025u); // the failing section is written
    for (int i = 4; i < upd::sectionCount; ++i)
        EXPECT_EQ (table.sectionLength[i], 0xDEADu) << i;
}

TEST (UpdateFile, NullVersionPointerIsAllowed)
{
    const auto file = buildUpdateImage ("123", sampleSections());
    SectionTable table;
    EXPECT_GT (validate (file, nullptr, table), 0);
}
