// zeq_windows_make_update OUTFILE: writes a small valid update file (version 1.23, seven sections
// of a few kilobytes) for the package test, where zequpd (not built for Windows) cannot.
#include "UpdateFileWriter.h"

#include <cstdio>
#include <fstream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: zeq_windows_make_update OUTFILE\n");
        return 2;
    }

    std::array<zeq::SectionSource, zeq::upd::sectionCount> sections;
    for (std::size_t k = 0; k < sections.size(); ++k)
    {
        sections[k].data.resize (1500 * (k + 1));
        for (std::size_t i = 0; i < sections[k].data.size(); ++i)
            sections[k].data[i] = static_cast<std::uint8_t> (i * 7 + k);
        sections[k].version = static_cast<std::uint16_t> (0x0100 + k);
    }

    const auto image = zeq::buildUpdateImage ("123", sections);
    std::ofstream out (argv[1], std::ios::binary);
    out.write (reinterpret_cast<const char*> (image.data()), static_cast<std::streamsize> (image.size()));
    return out.good() ? 0 : 1;
}
