// zeq_windows_copy_to_output OUT_FILE [ERR_FILE]: writes OUT_FILE's bytes to the standard output
// and ERR_FILE's to the standard error, unchanged (binary mode: no CR before LF, NUL bytes kept),
// so that a test can compare what reaches the caller through the Wine runner with what the program
// wrote; the runner's benchmark times it with a large file.
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <vector>

namespace
{
/** Copies the file at path to out; false when it cannot be read or out refuses a write. */
bool copyFile (const char* path, std::FILE* out)
{
    std::FILE* in = std::fopen (path, "rb");
    if (in == nullptr)
    {
        std::perror (path);
        return false;
    }
    std::vector<char> block (1 << 16);
    bool copied = true;
    for (std::size_t got; copied && (got = std::fread (block.data(), 1, block.size(), in)) > 0;)
        copied = std::fwrite (block.data(), 1, got, out) == got;
    copied = copied && ! std::ferror (in) && std::fflush (out) == 0;
    std::fclose (in);
    return copied;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: zeq_windows_copy_to_output OUT_FILE [ERR_FILE]\n");
        return 2;
    }
    _setmode (_fileno (stdout), _O_BINARY);
    _setmode (_fileno (stderr), _O_BINARY);
    const bool copied = copyFile (argv[1], stdout) && (argc < 3 || copyFile (argv[2], stderr));
    return copied ? 0 : 1;
}
