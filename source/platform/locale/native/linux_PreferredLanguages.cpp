// Linux: the preferred languages come from the process environment (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), as for every gettext-translated program.
#include "locale/PreferredLanguages.h"

#include <cstdlib>

namespace zeq::platform
{

std::vector<std::string> preferredLanguages()
{
    return preferredLanguagesFromEnvironment ([] (const char* name) { return std::getenv (name); });
}

} // namespace zeq::platform
