// The ZEQ470UP.upd update file: layout, CRC and validation.
//
// Plain C++ with no toolkit dependency, so the updater, the zequpd tool, the tests and the
// fuzzers share one implementation. Everything here is pure: no state, safe from any thread.
#pragma once

#include "files/RegularFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zeq
{

/** Layout of an update file: a 36-byte file header, then seven sections, each a 36-byte header,
    L data bytes and a 16-bit CRC. Multi-byte numbers are little-endian. */
namespace upd
{
constexpr int sectionCount = 7;
constexpr std::size_t fileHeaderSize = 36;
constexpr std::size_t versionOffset = 20; // three ASCII digits, file header
constexpr std::size_t sectionHeaderSize = 36;
constexpr std::size_t tagSize = 8;               // "ZEQ-470 ", section header offset 0
constexpr std::size_t flagOffset = 13;           // 'Y' sets the section flag
constexpr std::size_t sectionVersionOffset = 20; // four ASCII hexadecimal digits
constexpr std::size_t lengthOffset = 32;         // 32-bit data length L
constexpr std::size_t crcSize = 2;
constexpr std::size_t sectionOverhead = sectionHeaderSize + crcSize;                   // 38
constexpr std::size_t emptyFileSize = fileHeaderSize + sectionCount * sectionOverhead; // 302
constexpr std::size_t firstDataOffset = fileHeaderSize + sectionHeaderSize;            // 72

constexpr const char* fileName = "ZEQ470UP.upd";
constexpr const char* modelTag = "ZEQ-470 ";
} // namespace upd

/** Per-section results of validation (index 0 is section 1). */
struct SectionTable
{
    std::uint16_t sectionVersion[upd::sectionCount] {};
    std::uint32_t sectionLength[upd::sectionCount] {};
    std::uint16_t sectionCrc[upd::sectionCount] {};
    std::uint8_t sectionFlag[upd::sectionCount] {};
};

/** CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR), computed bit by bit
    in the augmented form with no lookup table. "123456789" gives 0x31C3; no bytes give 0. */
std::uint16_t calcCRC (const unsigned char* data, long length);

/** The value of one hexadecimal digit in either case; any other byte gives 0. */
unsigned char ConvertAsciiToHex (unsigned char c);

/** base raised to exponent by repeated multiplication; 1 for an exponent of 0 or less. */
int beki (int base, int exponent);

/** The overall update version from the three bytes at offset 20, computed on the byte values
    without checking that they are digits: "123" gives 123. size must be at least 36. */
int headerVersion (const unsigned char* file);

/** Offset of section k's data (k = 1..7) from the lengths of the sections before it. */
std::uint64_t sectionDataOffset (const SectionTable& table, int k);

/** Where and why validation stopped: for messages of tools. section is 0 for the file header. */
struct UpdateFileProblem
{
    int section = 0;
    const char* reason = "";
};

/** Validates an update file held in memory.

    Writes the overall version to *version (-1 first; the header value as soon as a whole file
    header is present) and fills table section by section, up to and including a failing section.
    Returns the file size minus 302 when all seven sections carry tag and a matching CRC, else 0.
    Every read stays inside [file, file + size); lengths are unsigned. A file whose result would
    not fit an int is refused (0), since the result is the total data length the device is told. */
int validateUpdateImage (const unsigned char* file, std::size_t size, const unsigned char* tag, int* version,
                         SectionTable& table, UpdateFileProblem* problem = nullptr);

/** Reads the file at path (UTF-8) whole and validates it as above. Only a regular file is read
    (platform::RegularFile: opened without waiting, so a FIFO or a device is refused at once), and
    no more than the size it had when opened, in one allocation of that size; a file too large
    for the int result is not read past its header. *fileStatus, when given, tells whether the
    file could be opened and read, and why not (never tooLarge: that is a problem of the file's
    form). checkedBytes, when given, receives the bytes that passed validation (emptied when the
    file is invalid): the only bytes a transfer may send. */
int validateUpdateFile (const std::string& path, const unsigned char* tag, int* version, SectionTable& table,
                        platform::FileStatus* fileStatus = nullptr, UpdateFileProblem* problem = nullptr,
                        std::vector<std::uint8_t>* checkedBytes = nullptr);

} // namespace zeq
