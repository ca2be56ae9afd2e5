// Windows: the user's UI languages, in the order of the system's language settings.
#include "locale/PreferredLanguages.h"

#include <windows.h>

namespace zeq::platform
{

std::vector<std::string> preferredLanguages()
{
    ULONG count = 0, length = 0;
    if (! GetUserPreferredUILanguages (MUI_LANGUAGE_NAME, &count, nullptr, &length) || length == 0)
        return {};

    std::wstring names (length, L'\0');
    if (! GetUserPreferredUILanguages (MUI_LANGUAGE_NAME, &count, names.data(), &length))
        return {};

    // A list of names, each ended by a zero, the list by another.
    std::vector<std::string> tags;
    for (const wchar_t* name = names.c_str(); *name != L'\0'; name += wcslen (name) + 1)
    {
        std::string tag;
        for (const wchar_t* c = name; *c != L'\0'; ++c)
            tag += (*c < 0x80) ? static_cast<char> (*c) : '?'; // tags are ASCII; anything else matches nothing
        tags.push_back (tag);
    }

    return preferredLanguagesFromLanguageTags (tags);
}

} // namespace zeq::platform
