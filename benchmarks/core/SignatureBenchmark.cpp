// What the signature costs at start-up: the update file's whole check (read, validation with the
// bit-serial CRC, and in a build with keys the signature) with and without a key, for 4 MiB and
// 64 MiB files; and the signature check alone beside the CRC pass alone, on bytes in memory.
// The key pair and the minisign signature (hashed, "ED") are made here with libsodium.
#include "UpdateFileCheck.h"
#include "UpdateFileWriter.h"
#include "signature/SignatureCheck.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
std::vector<std::uint8_t> makeImage (std::size_t totalBytes)
{
    std::array<zeq::SectionSource, zeq::upd::sectionCount> sections;
    std::uint32_t x = 12345;
    for (auto& s : sections)
    {
        s.data.resize (totalBytes / sections.size());
        for (auto& b : s.data)
        {
            x = x * 1103515245u + 12345u;
            b = static_cast<std::uint8_t> (x >> 24);
        }
    }
    return zeq::buildUpdateImage ("123", sections);
}

std::string base64 (const std::vector<std::uint8_t>& bytes)
{
    std::string text (sodium_base64_ENCODED_LEN (bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64 (text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
}

/** A key and an image of totalBytes with its minisign signature file's text. */
struct Signed
{
    zeq::signature::PublicKey key;
    std::vector<std::uint8_t> image;
    std::string signature;

    explicit Signed (std::size_t totalBytes)
        : image (makeImage (totalBytes))
    {
        if (sodium_init() < 0)
            std::abort();
        std::uint8_t secret[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair (key.key.data(), secret);
        randombytes_buf (key.id.data(), key.id.size());

        std::uint8_t hash[64];
        crypto_generichash (hash, sizeof (hash), image.data(), image.size(), nullptr, 0);
        std::vector<std::uint8_t> sig { 'E', 'D' };
        sig.insert (sig.end(), key.id.begin(), key.id.end());
        sig.resize (sig.size() + 64);
        crypto_sign_detached (sig.data() + 10, nullptr, hash, sizeof (hash), secret);

        const std::string comment = "ZEQ-470 firmware 1.23";
        std::vector<std::uint8_t> global (sig.begin() + 10, sig.end());
        global.insert (global.end(), comment.begin(), comment.end());
        std::vector<std::uint8_t> globalSig (64);
        crypto_sign_detached (globalSig.data(), nullptr, global.data(), global.size(), secret);

        signature = "untrusted comment: benchmark\n" + base64 (sig) + "\ntrusted comment: " + comment + "\n"
                    + base64 (globalSig) + "\n";
    }
};

const auto* tag = reinterpret_cast<const unsigned char*> (zeq::upd::modelTag);
} // namespace

// The start-up check from the file: args { MiB, with a key (1) or not (0) }.
static void CheckUpdateFile (benchmark::State& state)
{
    const Signed s (static_cast<std::size_t> (state.range (0)) << 20);
    const std::string path = "/tmp/zeq-sign-bench-" + std::to_string (::getpid()) + ".upd";
    std::ofstream (path, std::ios::binary)
        .write (reinterpret_cast<const char*> (s.image.data()), static_cast<std::streamsize> (s.image.size()));
    std::ofstream (zeq::signaturePathFor (path), std::ios::binary) << s.signature;
    const std::vector<zeq::signature::PublicKey> keys = state.range (1) != 0
                                                            ? std::vector<zeq::signature::PublicKey> { s.key }
                                                            : std::vector<zeq::signature::PublicKey> {};
    for (auto _ : state)
    {
        const auto check = zeq::checkUpdateFile (path, keys);
        if (! check.valid)
            state.SkipWithError ("the file did not pass");
        benchmark::DoNotOptimize (check.totalLength);
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (s.image.size()));
    std::remove (path.c_str());
    std::remove (zeq::signaturePathFor (path).c_str());
}
BENCHMARK (CheckUpdateFile)
    ->ArgNames ({ "MiB", "key" })
    ->Args ({ 4, 0 })
    ->Args ({ 4, 1 })
    ->Args ({ 64, 0 })
    ->Args ({ 64, 1 })
    ->Unit (benchmark::kMillisecond)
    ->MinTime (2.0);

// The signature check alone (BLAKE2b-512 of the bytes, two Ed25519 verifications), in memory.
static void SignatureAlone (benchmark::State& state)
{
    const Signed s (static_cast<std::size_t> (state.range (0)) << 20);
    const std::vector<zeq::signature::PublicKey> keys { s.key };
    for (auto _ : state)
    {
        const auto verdict = zeq::signature::verifySignature (s.image.data(), s.image.size(), s.signature, keys);
        if (! verdict.verified())
            state.SkipWithError (verdict.reason.c_str());
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (s.image.size()));
}
BENCHMARK (SignatureAlone)->ArgName ("MiB")->Arg (4)->Arg (64)->Unit (benchmark::kMillisecond)->MinTime (2.0);

// The CRC pass it sits beside: validation of the same bytes in memory.
static void CrcPassAlone (benchmark::State& state)
{
    const auto image = makeImage (static_cast<std::size_t> (state.range (0)) << 20);
    for (auto _ : state)
    {
        zeq::SectionTable table;
        int version = 0;
        benchmark::DoNotOptimize (zeq::validateUpdateImage (image.data(), image.size(), tag, &version, table));
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (image.size()));
}
BENCHMARK (CrcPassAlone)->ArgName ("MiB")->Arg (4)->Arg (64)->Unit (benchmark::kMillisecond)->MinTime (2.0);

BENCHMARK_MAIN();
