// Versions as the updater shows them: the device's release number and the update file's version
// both become a number such as 102, shown as "1.02".
#pragma once

#include <cstdint>
#include <string>

namespace zeq
{

/** The version shown for a device's release number (its USB bcdDevice): the four hexadecimal
    digits read as decimal ones, so 0x0102 gives 102 (shown as 1.02). */
int versionOfRelease (std::int32_t releaseNumber);

/** The two numbers the screens' texts show ("%d.%02d"): 102 gives 1 and 2. */
struct VersionParts
{
    int major = 0;
    int minor = 0;
};
VersionParts versionParts (int version);

/** A version as the screens show it: 102 gives "1.02"; a negative one (none known) "none". */
std::string versionText (int version);

} // namespace zeq
