/*
 * Converts release numbers to decimal versions, and versions to display text such as "1.05" for
 * 105.
 */
#include "Version.h"

#include <cstdio>

namespace zeq
{

int versionOfRelease (std::int32_t v)
{
    // Each hexadecimal digit becomes a decimal one: 0x1234 gives 1234.
    return v / 4096 * 1000 + (v % 4096) / 256 * 100 + (v % 256) / 16 * 10 + v % 16;
}

VersionParts versionParts (int version)
{
    return { version / 100, version % 100 };
}

std::string versionText (int version)
{
    if (version < 0)
        return "none";
    const auto parts = versionParts (version);
    char text[24];
    std::snprintf (text, sizeof text, "%d.%02d", parts.major, parts.minor);
    return text;
}

} // namespace zeq
