// The start language: the preferred-language list from the environment (as gettext reads it) or
// from language tags (as Windows names the user's UI languages), and the matching of that list
// against the twelve language codes. (The loader reading the real environment on Linux:
// linux_StartLanguageEnvironmentTest.cpp.)
#include "TxtLoader.h"
#include "locale/PreferredLanguages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using zeq::platform::canonicalLocaleIdentifier;
using zeq::platform::preferredLanguagesFromEnvironment;
using zeq::platform::preferredLanguagesFromLanguageTags;

namespace
{
using Environment = std::map<std::string, std::string>;
using List = std::vector<std::string>;

List listFor (const Environment& environment)
{
    return preferredLanguagesFromEnvironment ([&environment] (const char* name) -> const char* {
        const auto found = environment.find (name);
        return found != environment.end() ? found->second.c_str() : nullptr;
    });
}

std::string join (const List& list)
{
    std::string s;
    for (const auto& entry : list)
        s += (s.empty() ? "" : " ") + entry;
    return s;
}
} // namespace

TEST (StartLanguage, PreferredListsMatchWholeCodesIgnoringCase)
{
    const struct
    {
        List list;
        int locale;
    } cases[] = {
        { { "fr" }, 1 },
        { { "zh-Hans" }, 8 },
        { { "zh-hant" }, 9 },
        { { "ko", "ja" }, 10 },
        { { "eo", "it" }, 4 },    // none of the twelve, then Italian
        { {}, 0 },                // no preference: English
        { { "en-US", "de" }, 2 }, // English with a region matches nothing
        { { "en_US", "de" }, 2 },
        { { "pt-BR" }, 0 }, // Brazilian Portuguese with its region alone: English
        { { "pt" }, 7 },
        { { "PT-pt" }, 7 },
        { { "zh-Hans-CN", "ja" }, 11 },
        { { "DE" }, 2 },
        { { "", "nl" }, 5 },
        { { "de-DE-x-a-very-long-tag", "ru" }, 6 }, // longer than 15 characters: skipped
        { { "d\xc3\xa9", "es" }, 3 },               // not ASCII: skipped
    };

    for (const auto& c : cases)
        EXPECT_EQ (TxtLoader::matchLocale (c.list), c.locale) << join (c.list);
}

TEST (StartLanguage, EnvironmentGivesTheListAndTheStartLanguage)
{
    const struct
    {
        Environment environment;
        List list;
        int locale;
    } cases[] = {
        { { { "LANG", "de_DE.UTF-8" } }, { "de-DE", "de" }, 2 },
        { { { "LANG", "en_GB.UTF-8" }, { "LANGUAGE", "ko:ja" } }, { "ko", "ja" }, 10 },
        { { { "LANG", "C" } }, {}, 0 },
        { { { "LANG", "POSIX" } }, {}, 0 },
        { { { "LANG", "C" }, { "LANGUAGE", "ko:ja" } }, {}, 0 }, // C locale: LANGUAGE ignored
        { { { "LC_ALL", "C.UTF-8" }, { "LANGUAGE", "fr" } }, {}, 0 },
        { { { "LANGUAGE", "ko:ja" } }, {}, 0 }, // no locale set is the C locale
        { {}, {}, 0 },
        { { { "LANG", "zh_CN.UTF-8" } }, { "zh-Hans", "zh" }, 8 },
        { { { "LANG", "zh_SG.GBK" } }, { "zh-Hans", "zh" }, 8 },
        { { { "LANG", "zh_TW.Big5" } }, { "zh-Hant", "zh" }, 9 },
        { { { "LANG", "zh_HK.UTF-8" } }, { "zh-Hant", "zh" }, 9 },
        { { { "LANG", "zh_MO.UTF-8" } }, { "zh-Hant", "zh" }, 9 },
        { { { "LANG", "ja_JP.UTF-8" } }, { "ja-JP", "ja" }, 11 },
        { { { "LANG", "ko_KR.EUC-KR" } }, { "ko-KR", "ko" }, 10 },
        { { { "LANG", "ru_RU.UTF-8" } }, { "ru-RU", "ru" }, 6 },
        { { { "LANG", "pt_PT.UTF-8" } }, { "pt-PT", "pt" }, 7 },
        // As gettext falls back from pt_BR to pt, a Brazilian locale gets the Portuguese texts, and
        // an English locale with a region offers plain English before the next entry.
        { { { "LANG", "pt_BR.UTF-8" } }, { "pt-BR", "pt" }, 7 },
        { { { "LANG", "en_US.UTF-8" }, { "LANGUAGE", "en_US:de" } }, { "en-US", "en", "de" }, 0 },
        { { { "LANG", "en_US.UTF-8" }, { "LANGUAGE", "eo:de_AT" } }, { "eo", "de-AT", "de" }, 2 },
        { { { "LANG", "fr_FR.UTF-8" }, { "LANGUAGE", "::it:" } }, { "it" }, 4 }, // empty entries skipped
        { { { "LANG", "de_DE.UTF-8" }, { "LANGUAGE", "de_DE:de:de_CH" } }, { "de-DE", "de", "de-CH" }, 2 },
        { { { "LC_ALL", "fr_FR@euro" }, { "LANG", "de_DE.UTF-8" } }, { "fr-FR", "fr" }, 1 },
        { { { "LC_MESSAGES", "es_ES.UTF-8" }, { "LANG", "de_DE.UTF-8" } }, { "es-ES", "es" }, 3 },
        { { { "LC_ALL", "" }, { "LC_MESSAGES", "" }, { "LANG", "it_IT.UTF-8" } }, { "it-IT", "it" }, 4 },
        { { { "LANG", "sr_RS@latin" } }, { "sr-RS", "sr" }, 0 },
        { { { "LANG", "nl_NL.ISO-8859-1" } }, { "nl-NL", "nl" }, 5 },
    };

    for (const auto& c : cases)
    {
        std::string trace;
        for (const auto& [name, value] : c.environment)
            trace += name + "=" + value + " ";
        SCOPED_TRACE (trace);

        const List list = listFor (c.environment);
        EXPECT_EQ (list, c.list);
        EXPECT_EQ (TxtLoader::matchLocale (list), c.locale);
    }
}

TEST (StartLanguage, CanonicalIdentifiers)
{
    const struct
    {
        const char* name;
        const char* identifier;
    } cases[] = {
        { "de_DE.UTF-8", "de-DE" },
        { "EN_us", "en-US" },
        { "es_419", "es-419" },
        { "zh_CN.GB18030", "zh-Hans" },
        { "zh_TW", "zh-Hant" },
        { "zh", "zh" },
        { "uz_CYRL_UZ", "uz-Cyrl-UZ" },
        { "ca_ES@valencia", "ca-ES" },
        { "C", "" },
        { "C.UTF-8", "" },
        { "POSIX", "" },
        { "", "" },
        { "x", "" },
        { "english", "" },
        { "de_DE_DE", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (canonicalLocaleIdentifier (c.name), c.identifier) << c.name;
}

TEST (StartLanguage, LanguageTagsGiveTheListAndTheStartLanguage)
{
    const struct
    {
        List tags;
        List list;
        int locale;
    } cases[] = {
        { { "de-DE" }, { "de-DE", "de" }, 2 },
        { { "en-US", "ja-JP" }, { "en-US", "en", "ja-JP", "ja" }, 0 },
        { { "zh-CN" }, { "zh-Hans", "zh" }, 8 },
        { { "zh-SG" }, { "zh-Hans", "zh" }, 8 },
        { { "zh-TW" }, { "zh-Hant", "zh" }, 9 },
        { { "zh-HK" }, { "zh-Hant", "zh" }, 9 },
        { { "zh-Hant-TW" }, { "zh-Hant-TW", "zh-Hant", "zh" }, 9 }, // script and territory: the script next
        { { "zh-Hans-CN", "en-US" }, { "zh-Hans-CN", "zh-Hans", "zh", "en-US", "en" }, 8 },
        { { "pt-BR" }, { "pt-BR", "pt" }, 7 },
        { { "pt-PT" }, { "pt-PT", "pt" }, 7 },
        { { "ko-KR" }, { "ko-KR", "ko" }, 10 },
        { { "sr-Latn-RS", "ru-RU" }, { "sr-Latn-RS", "sr-Latn", "sr", "ru-RU", "ru" }, 6 },
        { { "es-419" }, { "es-419", "es" }, 3 },
        { { "de-DE-u-co-phonebk", "fr" }, { "de-DE", "de", "fr" }, 2 }, // extensions ignored
        { { "en-x-private" }, { "en" }, 0 },
        { { "nl-NL", "nl-BE" }, { "nl-NL", "nl", "nl-BE" }, 5 }, // repeats dropped
        { { "", "x", "it-IT" }, { "it-IT", "it" }, 4 },          // nothing from the first two
        { {}, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (join (c.tags));
        const List list = preferredLanguagesFromLanguageTags (c.tags);
        EXPECT_EQ (list, c.list);
        EXPECT_EQ (TxtLoader::matchLocale (list), c.locale);
    }
}
