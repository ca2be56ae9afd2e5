/*
 * Turns locale settings or language tags into one ordered list of canonical identifiers without
 * repeats. Both list builders send each entry through canonicalLocaleIdentifier, which answers
 * with an empty string for a name it cannot use, and then through addOnce, which drops empties and
 * repeats. After each identifier they add its shorter forms, so a more general form never precedes
 * the entry that produced it. No state is kept between calls.
 */
#include "locale/PreferredLanguages.h"

#include <algorithm>

namespace zeq::platform
{
namespace
{
bool isAsciiLetter (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit (char c)
{
    return c >= '0' && c <= '9';
}
char toLower (char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
}
char toUpper (char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char> (c - 'a' + 'A') : c;
}

// An empty string gives false, whereas std::all_of alone would give true.
bool allOf (std::string_view s, bool (*predicate) (char))
{
    return ! s.empty() && std::all_of (s.begin(), s.end(), predicate);
}

bool equalsIgnoringCase (std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) { return toLower (x) == toLower (y); });
}

/** The locale name without ".codeset" and "@modifier". */
std::string_view stripCodesetAndModifier (std::string_view name)
{
    // find returns npos, the largest value, for a missing mark, so min picks whichever mark comes
    // first, or the whole name when there is neither: "de_DE.UTF-8@euro" is cut at 5.
    return name.substr (0, std::min (name.find ('.'), name.find ('@')));
}

/** Appends identifier to list unless it is empty or already there (ignoring case). */
void addOnce (std::vector<std::string>& list, const std::string& identifier)
{
    if (identifier.empty())
        return;

    for (const std::string& existing : list)
        if (equalsIgnoringCase (existing, identifier))
            return;

    // Appending keeps the first occurrence in place, so a repeat cannot change the order of
    // preference.
    list.push_back (identifier);
}

/** Value of a variable when it is set and not empty. */
std::string_view valueOf (const EnvironmentLookup& lookup, const char* variable)
{
    const char* value = lookup (variable);
    return value != nullptr ? std::string_view (value) : std::string_view();
}
} // namespace

std::string canonicalLocaleIdentifier (std::string_view posixName)
{
    const std::string_view name = stripCodesetAndModifier (posixName);

    if (name == "C" || name == "POSIX")
        return {};

    // Split at "_" or "-": language, then script and/or territory.
    std::vector<std::string_view> parts;
    size_t start = 0;

    // The <= lets an empty name still yield one empty part, so parts[0] exists below. A trailing
    // separator also yields an empty part: "de_" splits into "de" and "", and is then rejected.
    while (start <= name.size())
    {
        const size_t end = std::min (name.find_first_of ("_-", start), name.size());
        parts.push_back (name.substr (start, end - start));
        start = end + 1;
    }

    if (parts[0].size() < 2 || parts[0].size() > 3 || ! allOf (parts[0], isAsciiLetter))
        return {};

    std::string result;

    for (const char c : parts[0])
        result += toLower (c);

    std::string script, territory;

    for (size_t i = 1; i < parts.size(); ++i)
    {
        const std::string_view part = parts[i];

        // A script counts only once and only before the territory; a four-letter part anywhere
        // else rejects the whole name.
        if (part.size() == 4 && allOf (part, isAsciiLetter) && script.empty() && territory.empty())
        {
            script += toUpper (part[0]);
            for (size_t k = 1; k < 4; ++k)
                script += toLower (part[k]);
        }
        else if (((part.size() == 2 && allOf (part, isAsciiLetter)) || (part.size() == 3 && allOf (part, isAsciiDigit)))
                 && territory.empty())
        {
            // Digits pass through toUpper unchanged, so a numeric territory such as "419" is kept
            // as it is.
            for (const char c : part)
                territory += toUpper (c);
        }
        else
        {
            return {}; // not a locale name
        }
    }

    // Chinese is chosen by its script; the territory says which one.
    if (result == "zh" && script.empty())
    {
        // The script replaces the territory here. A name with its own script skips this block, so
        // "zh-Hant-TW" keeps all three parts and plain "zh" stays "zh".
        if (territory == "CN" || territory == "SG")
            return "zh-Hans";

        if (territory == "TW" || territory == "HK" || territory == "MO")
            return "zh-Hant";
    }

    if (! script.empty())
        result += "-" + script;

    if (! territory.empty())
        result += "-" + territory;

    return result;
}

std::vector<std::string> preferredLanguagesFromEnvironment (const EnvironmentLookup& lookup)
{
    std::string_view locale = valueOf (lookup, "LC_ALL");

    if (locale.empty())
        locale = valueOf (lookup, "LC_MESSAGES");

    if (locale.empty())
        locale = valueOf (lookup, "LANG");

    // No locale at all is the C locale.
    const std::string_view bareLocale = stripCodesetAndModifier (locale);

    // Tested on the stripped name, so "C.UTF-8" also counts as the C locale, and before LANGUAGE
    // is looked up.
    if (bareLocale.empty() || bareLocale == "C" || bareLocale == "POSIX")
        return {};

    // These views point into the strings lookup returned, which must stay unchanged until the loop
    // below has finished.
    std::vector<std::string_view> entries;
    const std::string_view languageList = valueOf (lookup, "LANGUAGE");

    if (languageList.empty())
    {
        entries.push_back (locale);
    }
    else
    {
        size_t start = 0;

        while (start <= languageList.size())
        {
            const size_t end = std::min (languageList.find (':', start), languageList.size());
            entries.push_back (languageList.substr (start, end - start));
            start = end + 1;
        }
    }

    std::vector<std::string> result;

    for (const std::string_view entry : entries)
    {
        const std::string identifier = canonicalLocaleIdentifier (entry);
        addOnce (result, identifier);

        // After "de-DE" (or "zh-Hant", from zh_TW) also offer the bare language.
        const size_t dash = identifier.find ('-');

        // "de_AT:de:en_GB" gives "de-AT", "de", "en-GB", "en"; the second entry adds nothing.
        if (dash != std::string::npos)
            addOnce (result, identifier.substr (0, dash));
    }

    return result;
}

std::vector<std::string> preferredLanguagesFromLanguageTags (const std::vector<std::string>& tags)
{
    std::vector<std::string> result;

    for (const std::string& tag : tags)
    {
        // Up to the first singleton subtag: "-u-" extensions and "-x-" private use say nothing
        // about the language.
        std::string_view languagePart (tag);
        for (size_t dash = languagePart.find ('-'); dash != std::string_view::npos;
             dash = languagePart.find ('-', dash + 1))
        {
            // True when exactly one character follows the dash before the end or the next dash:
            // "de-DE-u-co-phonebk" is cut at the dash before "u", leaving "de-DE".
            if (dash + 2 == languagePart.size() || (dash + 2 < languagePart.size() && languagePart[dash + 2] == '-'))
            {
                languagePart = languagePart.substr (0, dash);
                break;
            }
        }

        const std::string identifier = canonicalLocaleIdentifier (languagePart);
        addOnce (result, identifier);

        // "zh-Hant-TW" offers "zh-Hant" before "zh".
        const size_t firstDash = identifier.find ('-');
        // Without a first dash the search starts at the end and finds nothing, so both tests below
        // fail.
        const size_t secondDash = identifier.find ('-',
                                                   firstDash == std::string::npos ? identifier.size() : firstDash + 1);

        // A distance of 5 is one dash plus a four-letter script: in "zh-Hant-TW" the dashes are at
        // 2 and 7.
        if (secondDash != std::string::npos && secondDash - firstDash == 5)
            addOnce (result, identifier.substr (0, secondDash));

        if (firstDash != std::string::npos)
            addOnce (result, identifier.substr (0, firstDash));
    }

    return result;
}

} // namespace zeq::platform
