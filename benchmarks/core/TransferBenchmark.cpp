// The transfer's own cost per exchange: a whole update against a link whose device answers at
// once, so everything measured is packet building, buffering, reading and reply handling.
//
//   build/bin/core_benchmarks --benchmark_filter=Transfer
//
// "per_exchange" is the wall time of one exchange (packet + reply) including the link's trivial
// fake device; "exchanges" per second is its inverse.
#include "UpdateFile.h"
#include "UpdateFileWriter.h"
#include "transfer/FirmwareTransfer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace zeq;
using namespace zeq::transfer;

namespace
{
struct Update
{
    std::vector<std::uint8_t> image;
    SectionTable table;
    int version = -1;
    int total = 0;

    explicit Update (std::size_t totalBytes)
    {
        std::array<SectionSource, upd::sectionCount> sections;
        for (std::size_t s = 0; s < sections.size(); ++s)
        {
            sections[s].data.resize (totalBytes / upd::sectionCount + s); // uneven: padded last blocks
            for (std::size_t i = 0; i < sections[s].data.size(); ++i)
                sections[s].data[i] = static_cast<std::uint8_t> (i * 31 + s);
        }
        image = buildUpdateImage ("123", sections);
        total = validateUpdateImage (image.data(), image.size(), reinterpret_cast<const unsigned char*> (upd::modelTag),
                                     &version, table);
    }
};

/** A device that answers every packet at once with the right code. */
class InstantLink : public TransferLink
{
public:
    InstantLink (const Update& u, std::string filePath)
        : update (u),
          path (std::move (filePath))
    {
    }

    std::int64_t exchanges = 0;
    double progress = 0.0;

    void setProgress (double value) override { progress = value; }
    void pause (int) override {}

    zeq::transfer::FileRead readUpdateFile (std::uint64_t offset, std::uint32_t length, std::uint8_t* dst) override
    {
        if (! path.empty())
            return readUpdateFileRange (path, offset, length, dst);
        return readBytesRange (update.image, offset, length, dst);
    }

    Reply exchange (const std::uint8_t* packet, int) override
    {
        ++exchanges;
        if (blocksLeft > 0)
        {
            --blocksLeft;
            return { true, blocksLeft > 0 ? REPLY_ACK : sectionEndReply (section), 50 };
        }
        switch (packet[0])
        {
            case CMD_START: return { true, REPLY_START_OK, 0 };
            case CMD_SECTION:
                section = packet[1];
                blocksLeft = blockCount (update.table.sectionLength[section - 1]);
                return { true, REPLY_ACK, 0 };
            case CMD_FINISH: return { true, REPLY_FINISHED, 100 };
            default: return {};
        }
    }

private:
    const Update& update;
    std::string path;
    int section = 0;
    std::uint64_t blocksLeft = 0;
};

void runTransfers (benchmark::State& state, const std::string& path, const Update& update)
{
    std::int64_t exchanges = 0;
    for (auto _ : state)
    {
        InstantLink link (update, path);
        const bool ok = runFirmwareTransfer (link, update.version, update.total, update.table, update.image);
        if (! ok)
            state.SkipWithError ("transfer failed");
        exchanges += link.exchanges;
        benchmark::DoNotOptimize (link.progress);
    }
    state.counters["exchanges"] = benchmark::Counter (static_cast<double> (exchanges), benchmark::Counter::kIsRate);
    state.counters["per_exchange"] = benchmark::Counter (static_cast<double> (exchanges),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations()) * update.total);
}

void BM_TransferInMemory (benchmark::State& state)
{
    const Update update (static_cast<std::size_t> (state.range (0)) * 1024);
    runTransfers (state, {}, update);
}

void BM_TransferFromFile (benchmark::State& state)
{
    const Update update (static_cast<std::size_t> (state.range (0)) * 1024);
    const auto path = std::filesystem::temp_directory_path() / "zeq-transfer-benchmark.upd";
    std::ofstream (path, std::ios::binary)
        .write (reinterpret_cast<const char*> (update.image.data()),
                static_cast<std::streamsize> (update.image.size()));
    runTransfers (state, path.string(), update);
    std::filesystem::remove (path);
}

/** A device that refuses the start packet: the transfer ends right after it, so a run is the time
    from Start to the start packet (what the transfer does before it, then the packet). */
class RefusingLink : public TransferLink
{
public:
    explicit RefusingLink (std::string filePath)
        : path (std::move (filePath))
    {
    }

    void setProgress (double) override {}
    void pause (int) override {}
    zeq::transfer::FileRead readUpdateFile (std::uint64_t offset, std::uint32_t length, std::uint8_t* dst) override
    {
        return readUpdateFileRange (path, offset, length, dst);
    }
    Reply exchange (const std::uint8_t* packet, int) override
    {
        benchmark::DoNotOptimize (packet[0]);
        return { true, 0x00, 0 };
    }

private:
    std::string path;
};

/** Start to the start packet for an update file of range(0) KiB, read back from the file (in the
    page cache, as right after validation) and compared with the bytes that were checked. */
void BM_StartToStartPacket (benchmark::State& state)
{
    const Update update (static_cast<std::size_t> (state.range (0)) * 1024);
    const auto path = std::filesystem::temp_directory_path() / "zeq-start-benchmark.upd";
    std::ofstream (path, std::ios::binary)
        .write (reinterpret_cast<const char*> (update.image.data()),
                static_cast<std::streamsize> (update.image.size()));
    for (auto _ : state)
    {
        RefusingLink link (path.string());
        benchmark::DoNotOptimize (runFirmwareTransfer (link, update.version, update.total, update.table, update.image));
    }
    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations())
                             * static_cast<std::int64_t> (update.image.size()));
    std::filesystem::remove (path);
}

void BM_StartPacket (benchmark::State& state)
{
    const Update update (7 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize (
            makeStartPacket (update.version, static_cast<std::uint32_t> (update.total), update.table));
}
} // namespace

BENCHMARK (BM_TransferInMemory)->Arg (64)->Arg (4096)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TransferFromFile)->Arg (4096)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StartToStartPacket)->Arg (4096)->Arg (65536)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StartPacket);

BENCHMARK_MAIN();
