// The embedded resources: the exact bytes of english.txt and language.txt, the format of all
// thirteen texts, the tables, and the completeness of every translation.
#include "Binary.h"
#include "Table.h"
#include "TxtLoader.h"
#include "screens/ScreenTable.h"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{
// The index is the text id, so the order matters: loadStrings (0)[13] must equal entry 13 here,
// "Current Version: Ver. %d.%02d". Entry 0 is a real, empty message that holds its place; without
// it each later id would move down by one.
const char* const kEnglish[] = {
    "",
    "ZEQ",
    "ZEQ-470",
    "Updater Program",
    "OK",
    "Start",
    "Cancel",
    "Close",
    "Language Selections",
    "Please select a language.",
    "There is an error in the update file.",
    "Your %s is not connected.",
    "Updates the version of your %s firmware.",
    "Current Version: Ver. %d.%02d",
    "Update Version: Ver. %d.%02d",
    "Updating your %s firmware.",
    "Please wait for a few moments until the update process is complete.",
    "The update of your version of the %s firmware is now complete.",
    "An error has occurred.",
    "It was not possible to update the program.",
    "Your %s is connected, but this user may not open it. Install the udev rule that comes with the "
    "updater (see its README), then unplug the device and plug it in again.",
    "Your %s is being used by another program. Close that program; the updater then finds the "
    "device by itself.",
    "Your %s is connected, but Windows does not let this user open it. Unplug the device and plug it "
    "in again; if this message stays, ask the administrator of this computer.",
};
constexpr int kMessageCount = static_cast<int> (std::size (kEnglish)); // ids 0 to 22

const char* const kDisplayNames[] = {
    "English",
    "Fran\u00e7ais",
    "Deutsch",
    "Espa\xc3\xb1ol",
    "Italiano",
    "Nederlands",
    "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9", // Russian
    "Portugu\xc3\xaas",
    "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87", // Simplified Chinese
    "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87", // Traditional Chinese
    "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",             // Korean
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",             // Japanese
};

// These are the names the loader's getFont answers with: TxtLoaderTest.cpp expects "Geneva CY" for
// locale 6, where the Windows table has "Arial".
const char* const kMacFonts[] = { "Arial",
                                  "Arial",
                                  "Arial",
                                  "Arial",
                                  "Arial",
                                  "Arial",
                                  "Geneva CY",
                                  "Arial",
                                  "STHeiti",
                                  "STHeiti",
                                  "AppleGothic Regular",
                                  "Osaka-Mono" };
// The parser cases in TxtLoaderTest.cpp expect :FONT_WIN entries to reach no table, so these names
// are checked as bytes of language.txt and not through the loader.
const char* const kWinFonts[] = { "Arial", "Arial", "Arial",  "Arial",  "Arial",     "Arial",
                                  "Arial", "Arial", "SimHei", "SimHei", "BatangChe", "MS UI Gothic" };

// The mark needs a line of its own. A marker is recognised by a colon in the first column, so a
// mark directly before ":STR" would turn that line into data.
const std::string kBom = "\xef\xbb\xbf";

// The last line gets its CR LF too. An empty string stands for a blank line: { ":STR", "" }
// becomes 8 bytes, the marker with its line end and one more line end.
std::string crlfLines (const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// Nothing is escaped here, which holds as long as no expected text contains a quote or a
// backslash.
std::string quoted (const char* s)
{
    return std::string ("\"") + s + "\"";
}

// A row holds the addresses of the resource's pointer and length variables, hence the two
// dereferences. The explicit length keeps the comparison from stopping at a zero byte.
std::string bytesOf (const ResourceRow& row)
{
    return std::string (*row.pointer, static_cast<size_t> (*row.length));
}

std::vector<juce::String> loadStrings (int locale, int max = 40)
{
    // The filler shows which slots Load wrote, since an empty message is a valid entry. max must
    // stay above kMessageCount, because the completeness test reads the slot just after the last
    // message.
    std::vector<juce::String> table (static_cast<size_t> (max), "<unset>");
    TxtLoader::Load (ptextList[locale].pointer, ptextList[locale].length, FLG_STR, table.data(), max);
    return table;
}

/** The printf conversions of a message, in order ("%s", "%d", "%02d"); a lone "%" counts too. */
std::vector<std::string> placeholders (const juce::String& text)
{
    // Flags, width, precision and the final letter are all optional, so a stray percent sign is
    // found as well: "100% done" yields "% d", as the blank counts as a flag. "Ver. %d.%02d"
    // yields "%d" and "%02d"; the dot between them belongs to neither.
    static const std::regex conversion ("%[-+ #0]*[0-9]*(\\.[0-9]+)?[a-zA-Z%]?");
    // The regex iterators point into this string, so it has to be a named local that outlives the
    // loop.
    const std::string s = text.toStdString();
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator (s.begin(), s.end(), conversion); it != std::sregex_iterator(); ++it)
        found.push_back (it->str());
    return found;
}
} // namespace

TEST (Resources, EnglishTextIsExactlyTheCatalogue)
{
    // Entry 0 is written here because a blank line separates it from the others; the loop below
    // therefore starts at id 1.
    std::vector<std::string> lines { kBom, ":STR", "", quoted (kEnglish[0]), "" };
    for (int id = 1; id < kMessageCount; ++id)
        lines.push_back (quoted (kEnglish[id]));
    lines.insert (lines.end(), { "", ":EOF" });

    const std::string expected = crlfLines (lines);
    // Checks the expectation before the resource: if an edit to kEnglish changes the total length,
    // the test stops here instead of blaming the embedded text. Both 1019s then have to change
    // together.
    ASSERT_EQ (expected.size(), 1019u);
    EXPECT_EQ (english_txt_length, 1019);
    EXPECT_EQ (std::string (english_txt_pointer, static_cast<size_t> (english_txt_length)), expected);
}

TEST (Resources, LanguageTextIsExactlyTheLanguageTable)
{
    std::vector<std::string> lines { kBom };
    // Takes bare pointers, which carry no size, so each table passed in must have at least 12
    // entries.
    const auto section = [&lines] (const char* marker, const char* const* entries) {
        lines.push_back (marker);
        lines.push_back ("");
        for (int i = 0; i < 12; ++i)
            lines.push_back (quoted (entries[i]));
        lines.push_back ("");
    };
    section (":FONT_WIN", kWinFonts);
    section (":FONT_MAC", kMacFonts);
    section (":LANG", kDisplayNames);
    lines.push_back (":EOF");

    const std::string expected = crlfLines (lines);
    ASSERT_EQ (expected.size(), 471u);
    EXPECT_EQ (language_txt_length, 471);
    EXPECT_EQ (std::string (language_txt_pointer, static_cast<size_t> (language_txt_length)), expected);
}

TEST (Resources, EveryTextIsUtf8WithByteOrderMarkLineAndCrLfThroughoutAndEndsWithEof)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (int i = 0; i < kLocaleCount; ++i)
        texts.emplace_back ("locale " + std::to_string (i), bytesOf (ptextList[i]));
    texts.emplace_back ("language.txt", std::string (language_txt_pointer, static_cast<size_t> (language_txt_length)));

    for (const auto& [name, text] : texts)
    {
        SCOPED_TRACE (name);
        // Searching backwards from position 0 can match only at position 0, which makes this a
        // "starts with" test.
        EXPECT_EQ (text.rfind (kBom + "\r\n", 0), 0u);
        // Has to be an ASSERT: with fewer than 8 bytes, size() - 8 below would wrap around and
        // substr would throw. The 8 are CR LF, ":EOF" and CR LF.
        ASSERT_GE (text.size(), 8u);
        EXPECT_EQ (text.substr (text.size() - 8), "\r\n:EOF\r\n");
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.data(), static_cast<int> (text.size())));

        for (size_t i = 0; i < text.size(); ++i)
        {
            if (text[i] == '\r')
            {
                // For a CR in the last position, i + 1 equals size(), where std::string yields a
                // zero character; the check then fails without reading out of range.
                EXPECT_EQ (text[i + 1], '\n') << "bare CR at " << i;
            }
            if (text[i] == '\n')
            {
                EXPECT_EQ (text[i - 1], '\r') << "bare LF at " << i;
            }
        }

        // Without escapes the bytes between the quotes are the message itself, which is what lets
        // quoted() rebuild the files exactly.
        EXPECT_EQ (text.find ('\\'), std::string::npos) << "no escapes in the embedded texts";
        EXPECT_EQ (text.find ('#'), std::string::npos) << "no comments in the embedded texts";
    }
}

TEST (Resources, TablesListTheResourcesInLocaleOrder)
{
    EXPECT_EQ (ptextList, textList);
    EXPECT_EQ (pimageList, imageList);
    EXPECT_EQ (plangList, langList);

    // Compares the addresses of the variables, not the text, so a row that points to another
    // resource with equal content would still fail.
    EXPECT_EQ (ptextList[0].pointer, &english_txt_pointer);
    EXPECT_EQ (*ptextList[0].length, 1019);
    EXPECT_EQ (ptextList[8].pointer, &simplified_chinese_txt_pointer);
    EXPECT_EQ (ptextList[11].pointer, &japanese_txt_pointer);
    EXPECT_EQ (*ptextList[11].length, japanese_txt_length);

    // The position is the locale number used throughout: matchLocale answers 9 for "zh-hant", and
    // loadStrings (9) must then load the text for "zh-Hant". Since matchLocale ignores case, its
    // tests would not notice a change of case here.
    const char* const codes[] = { "en", "fr", "de", "es", "it", "nl", "ru", "pt", "zh-Hans", "zh-Hant", "ko", "ja" };
    for (int i = 0; i < kLocaleCount; ++i)
        EXPECT_EQ (plangList[i].code, juce::String (codes[i])) << i; // exact case: "zh-Hans"

    // Each text's own display name in language.txt is its ":STR" language: spot-check the pairing
    // through a message that differs per language.
    EXPECT_EQ (loadStrings (2)[6], "Abbrechen");
    // Ids 6 and 7 are "Cancel" and "Close" in kEnglish; locales 2 and 6 are "de" and "ru". Two
    // texts swapped in the table would show up here.
    EXPECT_EQ (loadStrings (6)[7], juce::String::fromUTF8 ("\xd0\x97\xd0\xb0\xd0\xba\xd1\x80\xd1\x8b\xd1\x82\xd1\x8c"));

    EXPECT_EQ (pimageList[0].pointer, &warning_png_pointer);
    EXPECT_EQ (*pimageList[0].length, warning_png_length);
    // Stops the test before the next line reads 8 bytes from a shorter image. Those bytes are the
    // standard PNG signature.
    ASSERT_GT (warning_png_length, 8);
    EXPECT_EQ (std::string (warning_png_pointer, 8), std::string ("\x89PNG\r\n\x1a\n", 8));
}

TEST (Resources, EveryLanguageHasEveryMessageWithTheEnglishPlaceholders)
{
    const auto english = loadStrings (0);
    EXPECT_EQ (TxtLoader::kStringCount, kMessageCount) << "the text ids and the catalogue differ";

    for (int locale = 0; locale < kLocaleCount; ++locale)
    {
        SCOPED_TRACE ("locale " + std::to_string (locale));
        const auto strings = loadStrings (locale);

        // Exactly one entry per text id: the slots after them stay untouched.
        EXPECT_NE (strings[kMessageCount - 1], "<unset>");
        // With 23 messages, slot 22 must be filled and slot 23 must not. A missing line in a
        // translation fails the check above, a surplus one fails this.
        EXPECT_EQ (strings[kMessageCount], "<unset>");

        EXPECT_EQ (strings[0], "");
        EXPECT_EQ (strings[1], "ZEQ");
        EXPECT_EQ (strings[2], "ZEQ-470");

        for (int id = 0; id < kMessageCount; ++id)
        {
            SCOPED_TRACE ("id " + std::to_string (id));
            // Ids 0 to 2 were compared exactly above, and id 0 has to be empty. For the rest,
            // trim() also rejects a message made of blanks only.
            if (id >= 3)
            {
                EXPECT_TRUE (strings[static_cast<size_t> (id)].trim().isNotEmpty());
            }
            // The order counts as well as the kind, because printf arguments are matched by
            // position: a translation of id 13 with "%02d" before "%d" fails.
            EXPECT_EQ (placeholders (strings[static_cast<size_t> (id)]),
                       placeholders (english[static_cast<size_t> (id)]));
        }
    }

    // The English texts themselves, as the catalogue has them.
    for (int id = 0; id < kMessageCount; ++id)
        EXPECT_EQ (english[static_cast<size_t> (id)], juce::String (kEnglish[id]));

    // Placeholders the English messages carry: one string in 11, 12, 15 and 17, two integers in 13, 14.
    EXPECT_EQ (placeholders (english[11]), std::vector<std::string> { "%s" });
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces; the one-element list above needs none.
    EXPECT_EQ (placeholders (english[13]), (std::vector<std::string> { "%d", "%02d" }));
}

// Every line of every screen completes exactly the conversions its text has, in every language:
// "%s" with the device name, "%d.%02d" with a version, none when it adds nothing; button captions
// have none.
TEST (Resources, ScreensFillTheConversionsOfTheirTexts)
{
    const std::vector<std::string> nothing, deviceName { "%s" }, version { "%d", "%02d" };
    const auto conversionsOf = [&] (zeq::Fill fill) {
        // Without a default label a compiler can warn when a new Fill value has no case; the
        // return after the switch covers values outside the enumeration.
        switch (fill)
        {
            case zeq::Fill::none: return nothing;
            case zeq::Fill::deviceName: return deviceName;
            case zeq::Fill::deviceVersion:
            case zeq::Fill::updateVersion: return version;
        }
        return nothing;
    };

    for (int locale = 0; locale < kLocaleCount; ++locale)
    {
        const auto strings = loadStrings (locale);
        const auto textOf = [&] (zeq::TextId id) { return strings[zeq::indexOf (id)]; };

        for (const auto& row : zeq::screenTable())
        {
            SCOPED_TRACE ("locale " + std::to_string (locale) + ", screen " + row.name);
            for (const auto& block : row.blocks)
                for (const auto& line : block.lines)
                    EXPECT_EQ (placeholders (textOf (line.id)), conversionsOf (line.fill))
                        << "id " << zeq::indexOf (line.id);
            // Either button may be absent from a screen, so it is tested before its caption is
            // read.
            for (const auto& button : { row.right, row.left })
            {
                if (button)
                {
                    EXPECT_EQ (placeholders (textOf (button->caption)), nothing)
                        << "id " << zeq::indexOf (button->caption);
                }
            }
        }
    }
}

TEST (Resources, TranslationsAreTranslated)
{
    // Every language but English says "Language Selections" and "Please select a language." in its
    // own words, and no two languages share them.
    std::set<juce::String> headings, prompts;
    // A set drops duplicates, so its size equals the number of locales only if all entries differ.
    // One translation left in English would give 11.
    for (int locale = 0; locale < kLocaleCount; ++locale)
    {
        const auto strings = loadStrings (locale);
        headings.insert (strings[8]);
        prompts.insert (strings[9]);
    }
    EXPECT_EQ (headings.size(), 12u);
    EXPECT_EQ (prompts.size(), 12u);
}
