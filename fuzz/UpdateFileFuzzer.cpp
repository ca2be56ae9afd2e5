// Fuzz target: arbitrary bytes as the update file, validated in memory.
//
// Besides memory errors and undefined behaviour (ASan/UBSan), every input is checked against what
// validation promises, so a wrong answer fails like a crash:
//   - the result is 0 or the file size minus 302, and positive only for a complete file whose
//     seven sections lie inside it and carry the model tag and a matching CRC;
//   - the version is -1 exactly when the file header is incomplete, else the header's value;
//   - the section table holds what the file says for every section that passed.
#include "FuzzCheck.h"
#include "UpdateFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace zeq;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* tag = reinterpret_cast<const unsigned char*> (upd::modelTag);

    SectionTable table;
    int version = 12345;
    UpdateFileProblem problem;
    const int result = validateUpdateImage (data, size, tag, &version, table, &problem);

    ZEQ_FUZZ_CHECK (result >= 0);
    ZEQ_FUZZ_CHECK (problem.section >= 0 && problem.section <= upd::sectionCount);
    ZEQ_FUZZ_CHECK (problem.reason != nullptr);

    if (size < upd::fileHeaderSize)
    {
        ZEQ_FUZZ_CHECK (version == -1);
        ZEQ_FUZZ_CHECK (result == 0);
        return 0;
    }
    ZEQ_FUZZ_CHECK (version == headerVersion (data));

    // Walk the sections as the format lays them out and compare with what validation found.
    std::uint64_t s = upd::fileHeaderSize;
    int passed = 0;
    for (int k = 1; k <= upd::sectionCount; ++k)
    {
        if (s + upd::sectionHeaderSize > size || std::memcmp (data + s, tag, upd::tagSize) != 0)
            break;
        const std::uint8_t* l = data + s + upd::lengthOffset;
        const std::uint32_t length = l[0] | l[1] << 8 | l[2] << 16 | static_cast<std::uint32_t> (l[3]) << 24;
        if (s + upd::sectionOverhead + length > size)
            break;

        const auto* sectionData = data + s + upd::sectionHeaderSize;
        const std::uint16_t crc = calcCRC (sectionData, static_cast<long> (length));
        const std::uint16_t stored = static_cast<std::uint16_t> (sectionData[length] | sectionData[length + 1] << 8);

        const int i = k - 1;
        ZEQ_FUZZ_CHECK (table.sectionLength[i] == length);
        ZEQ_FUZZ_CHECK (table.sectionCrc[i] == crc);
        ZEQ_FUZZ_CHECK (table.sectionFlag[i] == (data[s + upd::flagOffset] == 'Y' ? 1 : 0));
        std::uint16_t v = 0;
        for (std::size_t d = 0; d < 4; ++d)
            v = static_cast<std::uint16_t> (v << 4 | ConvertAsciiToHex (data[s + upd::sectionVersionOffset + d]));
        ZEQ_FUZZ_CHECK (table.sectionVersion[i] == v);
        ZEQ_FUZZ_CHECK (sectionDataOffset (table, k) == s + upd::sectionHeaderSize);

        if (crc != stored)
            break;
        ++passed;
        s += upd::sectionOverhead + length;
    }

    if (passed == upd::sectionCount && size - upd::emptyFileSize <= 0x7FFFFFFF)
        ZEQ_FUZZ_CHECK (result == static_cast<int> (size - upd::emptyFileSize));
    else
        ZEQ_FUZZ_CHECK (result == 0);

    if (result == 0 && passed < upd::sectionCount)
        ZEQ_FUZZ_CHECK (problem.section == passed + 1);
    return 0;
}
