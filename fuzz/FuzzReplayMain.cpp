// Runs a fuzz target's entry point once on each file of the given files and folders (a folder's
// files in name order), without libFuzzer: the seed corpora and every input that once crashed run
// this way in builds with any compiler, as regression tests. Fails when no input was found.
//
//   fuzz_replay_<target> PATH...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const fs::path path (argv[i]);
        if (fs::is_directory (path))
        {
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator (path))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
            std::sort (files.begin(), files.end());
            inputs.insert (inputs.end(), files.begin(), files.end());
        }
        else if (fs::is_regular_file (path))
        {
            inputs.push_back (path);
        }
        else
        {
            std::fprintf (stderr, "no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }

    if (inputs.empty())
    {
        std::fprintf (stderr, "no inputs\n");
        return 2;
    }

    for (const auto& path : inputs)
    {
        std::ifstream in (path, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        if (in.bad())
        {
            std::fprintf (stderr, "cannot read %s\n", path.string().c_str());
            return 2;
        }
        // A copy of exactly the file's size, as libFuzzer hands it over.
        std::vector<std::uint8_t> data (bytes.begin(), bytes.end());
        std::unique_ptr<std::uint8_t[]> exact (new std::uint8_t[data.size()]);
        std::copy (data.begin(), data.end(), exact.get());
        LLVMFuzzerTestOneInput (exact.get(), data.size());
    }

    std::printf ("%zu inputs ran\n", inputs.size());
    return 0;
}
