// Builds well-formed update files: for the zequpd tool, the demo's sample file and test fixtures.
#pragma once

#include "UpdateFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zeq
{

/** One section to write: its firmware bytes, its version and its flag. */
struct SectionSource
{
    std::vector<std::uint8_t> data;
    std::uint16_t version = 0;
    bool flag = false;
};

/** Lays out a complete update file: the version as three decimal digits at offset 20, each
    section with the model tag, its flag character ('Y' or 'N'), its version as four upper-case
    hexadecimal digits, its length and the CRC-16/XMODEM of its data. Bytes the format leaves
    open are written as ASCII blanks. versionDigits must be three characters. */
std::vector<std::uint8_t> buildUpdateImage (const std::string& versionDigits,
                                            const std::array<SectionSource, upd::sectionCount>& sections);

} // namespace zeq
