// Validation throughput: the whole update file in memory, seven sections, the table-driven CRC
// (and the bit-serial one alone, for comparison).
#include "UpdateFile.h"
#include "UpdateFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace
{
// Returns the same bytes on every call, since the seed is fixed, so runs compare like with like.
// The division drops any remainder: 64 MiB over seven sections gives 9586980 bytes each, 4 short
// of the total asked for.
std::vector<std::uint8_t> makeImage (std::size_t totalBytes)
{
    std::array<zeq::SectionSource, zeq::upd::sectionCount> sections;
    const std::size_t each = totalBytes / sections.size();
    std::uint32_t x = 12345;
    for (auto& s : sections)
    {
        s.data.resize (each);
        for (auto& b : s.data)
        {
            // x carries on from one section to the next, so the sections differ in content; the
            // unsigned product wraps modulo 2^32. The top byte is taken because the low bits of
            // such a generator repeat after short periods.
            x = x * 1103515245u + 12345u;
            b = static_cast<std::uint8_t> (x >> 24);
        }
    }
    return zeq::buildUpdateImage ("123", sections);
}

const auto* tag = reinterpret_cast<const unsigned char*> (zeq::upd::modelTag);
} // namespace

static void ValidateInMemory64MiB (benchmark::State& state)
{
    const auto image = makeImage (64u << 20);
    for (auto _ : state)
    {
        zeq::SectionTable table;
        int version = 0;
        benchmark::DoNotOptimize (zeq::validateUpdateImage (image.data(), image.size(), tag, &version, table));
    }
    // Counts the built image's own size, which need not equal the 64 MiB asked for.
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (image.size()));
}
BENCHMARK (ValidateInMemory64MiB)->Unit (benchmark::kMillisecond)->MinTime (3.0);

// From the file, as the updater does at start: open, one read of the whole file, validate.
static void ValidateFile64MiB (benchmark::State& state)
{
    const auto image = makeImage (64u << 20);
    const std::string path = "/tmp/zeq-bench-" + std::to_string (::getpid()) + ".upd";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first validation opens it.
    std::ofstream (path, std::ios::binary)
        .write (reinterpret_cast<const char*> (image.data()), static_cast<std::streamsize> (image.size()));

    for (auto _ : state)
    {
        zeq::SectionTable table;
        int version = 0;
        benchmark::DoNotOptimize (zeq::validateUpdateFile (path, tag, &version, table));
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (image.size()));
    std::remove (path.c_str());
}
BENCHMARK (ValidateFile64MiB)->Unit (benchmark::kMillisecond)->MinTime (3.0);

// The same CRC written as the usual byte-wise loop, for comparison on this machine.
static void PlainBitSerialCrc64MiB (benchmark::State& state)
{
    const auto image = makeImage (64u << 20);
    for (auto _ : state)
    {
        std::uint16_t crc = 0;
        for (auto b : image)
        {
            // Each byte enters at the top, highest bit first. From crc 0, byte 0x01 gives 0x0100;
            // seven shifts make it 0x8000, and the eighth shifts that bit out and leaves 0x1021.
            crc ^= static_cast<std::uint16_t> (b << 8);
            for (int i = 0; i < 8; ++i)
                crc = static_cast<std::uint16_t> ((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        // Without a use of crc the compiler could drop the whole loop.
        benchmark::DoNotOptimize (crc);
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (image.size()));
}
BENCHMARK (PlainBitSerialCrc64MiB)->Unit (benchmark::kMillisecond)->MinTime (3.0);

BENCHMARK_MAIN();
