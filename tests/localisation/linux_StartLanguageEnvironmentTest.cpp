// The start language on Linux: the loader reads the process environment as gettext does.
#include "TxtLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace
{
using Environment = std::map<std::string, std::string>;
} // namespace

TEST (StartLanguage, TheLoaderStartsInTheLanguageOfTheProcessEnvironment)
{
    const char* const variables[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    std::map<std::string, std::string> saved;
    // The values are copied into strings because setenv and unsetenv may invalidate the pointers
    // getenv returned.
    for (const char* name : variables)
        if (const char* value = std::getenv (name))
            saved[name] = value;

    // All four variables are cleared first, so a case sees just what it names. The loader is
    // released before the read to make it start afresh in the new environment, and afterwards so
    // that no instance outlives the case.
    const auto startLanguageWith = [&variables] (const Environment& environment) {
        for (const char* name : variables)
            unsetenv (name);
        for (const auto& [name, value] : environment)
            setenv (name.c_str(), value.c_str(), 1);

        TxtLoader::releaseInstance();
        const int locale = TxtLoader::getInstance()->m_locale;
        TxtLoader::releaseInstance();
        return locale;
    };

    EXPECT_EQ (startLanguageWith ({ { "LANG", "de_DE.UTF-8" } }), 2);
    EXPECT_EQ (startLanguageWith ({ { "LANG", "en_US.UTF-8" }, { "LANGUAGE", "ko:ja" } }), 10);
    // With LANG set to C, the ja in LANGUAGE is disregarded, as gettext does for the C locale.
    EXPECT_EQ (startLanguageWith ({ { "LANG", "C" }, { "LANGUAGE", "ja" } }), 0);
    EXPECT_EQ (startLanguageWith ({ { "LC_ALL", "zh_TW.UTF-8" } }), 9);

    // The messages follow: German start, German buttons.
    startLanguageWith ({ { "LANG", "de_DE.UTF-8" } });
    TxtLoader::releaseInstance();
    // The literal is split because a hex escape swallows every hex digit that follows, and the e
    // of "en" is one.
    EXPECT_EQ (TxtLoader::getInstance()->getString (7), juce::String::fromUTF8 ("Schlie\xc3\x9f"
                                                                                "en"));
    TxtLoader::releaseInstance();

    for (const char* name : variables)
        unsetenv (name);
    for (const auto& [name, value] : saved)
        setenv (name.c_str(), value.c_str(), 1);
}
