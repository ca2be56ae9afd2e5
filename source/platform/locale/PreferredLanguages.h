// The user's preferred languages, as the operating system states them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zeq::platform
{

/** The user's preferred languages, most preferred first, as canonical identifiers: a lower-case
    language, then "-" and a script ("zh-Hans") or an upper-case territory ("de-DE"). Empty when
    the user states no preference.

    Linux and other POSIX systems: the environment, read the way gettext reads it (see
    preferredLanguagesFromEnvironment). Reads the process environment on every call; call it from
    one thread while nothing changes the environment.

    Windows: the user's UI languages in the order of the system's settings
    (GetUserPreferredUILanguages), through preferredLanguagesFromLanguageTags. Any thread.
*/
std::vector<std::string> preferredLanguages();

/** Looks up one environment variable: its value, or null when it is not set. */
using EnvironmentLookup = std::function<const char*(const char* name)>;

/** The preferred-language list built from POSIX locale variables, as gettext chooses a message
    catalogue:
    - the locale is the first set (non-empty) of LC_ALL, LC_MESSAGES and LANG, "C" when none is;
    - a C or POSIX locale selects no language, and LANGUAGE is then ignored;
    - otherwise LANGUAGE, a colon-separated list, gives the entries when it is set, else the locale.
    Each entry becomes its canonical identifier (canonicalLocaleIdentifier); an entry with a
    territory is followed by its bare language ("de-DE", "de"), as gettext falls back from de_DE
    to de. Entries that give nothing are skipped, and repeats are dropped.
    Pure apart from calling lookup; any thread. */
std::vector<std::string> preferredLanguagesFromEnvironment (const EnvironmentLookup& lookup);

/** The preferred-language list from language tags in order of preference, as Windows names the
    user's UI languages ("de-DE", "zh-CN", "zh-Hant-TW", "sr-Latn-RS"). Each tag becomes its
    canonical identifier (canonicalLocaleIdentifier, which reads "-" like "_": "zh-TW" becomes
    "zh-Hant"), followed by its language and script when it also has a territory ("zh-Hant-TW",
    then "zh-Hant") and then by its bare language ("de-DE", then "de"), as a Windows program falls
    back through its resources. Extensions and private use ("-u-...", "-x-...") are ignored; tags
    that give nothing are skipped, and repeats are dropped. Pure; any thread. */
std::vector<std::string> preferredLanguagesFromLanguageTags (const std::vector<std::string>& tags);

/** Canonical identifier of a POSIX locale name: drops ".codeset" and "@modifier", turns "_" into
    "-", writes the language in lower case, a script in title case and a territory in upper case;
    zh_CN and zh_SG become "zh-Hans", zh_TW, zh_HK and zh_MO "zh-Hant". Empty for "C", "POSIX" and
    anything that does not start with a 2- or 3-letter language. Pure; any thread. */
std::string canonicalLocaleIdentifier (std::string_view posixName);

} // namespace zeq::platform
