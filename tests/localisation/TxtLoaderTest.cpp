// The text parser (TxtLoader::Load / Read) and the loader's getters and language switch.
#include "Binary.h"
#include "TxtLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Kept small so that the case with five entries runs past the end of the table.
constexpr int kSlots = 4;
// Differs from the empty string on purpose: a slot that received an empty entry can be told from
// one that was never written.
const juce::String kOld = "old";

/** Parses text for section into kSlots slots that hold "old" beforehand. */
std::vector<juce::String> parse (const std::string& text, FlgTable section, int max = kSlots)
{
    // The table has kSlots slots whatever max is, so a smaller max leaves slots behind the limit
    // that reveal a stray write. A max above kSlots would let Load write past the vector.
    std::vector<juce::String> table (kSlots, kOld);
    // Load takes the address of a pointer and of a length, the form in which the resource tables
    // hold them, so both need to be named variables.
    const char* pointer = text.data();
    const int length = static_cast<int> (text.size());
    TxtLoader::Load (&pointer, &length, section, table.data(), max);
    return table;
}

std::vector<juce::String> slots (std::vector<juce::String> entries)
{
    // Missing slots are filled with "old": { "a" } becomes { "a", "old", "old", "old" }, and an
    // empty list means that no slot may change. More than kSlots entries would be cut off
    // silently.
    entries.resize (kSlots, kOld);
    return entries;
}

struct ParseCase
{
    const char* name;
    std::string text;
    FlgTable section;
    std::vector<juce::String> expected; // filled up to kSlots with "old"
};

// The comparison is made on UTF-8 std::string values, which googletest prints as text when a case
// fails.
std::string toString (const juce::String& s)
{
    return s.toStdString();
}
} // namespace

TEST (TxtLoaderParse, Table)
{
    // Marker words are found anywhere in a line that begins with a colon, and when several occur
    // their precedence decides: EOF wins over STR, FONT_MAC over LANG and STR, LANG over STR. So
    // ":STR_LANG" opens the names, and a parse for FLG_STR leaves all four slots "old". Changing
    // the order of those tests in the parser changes the results here. The literals split before
    // "ais" keep the a out of the preceding \x escape.
    const ParseCase cases[] = {
        // Markers
        { "marker with EOF ends the parse, even with a section name in it",
          ":STR\r\n\"a\"\r\n:STR_EOF\r\n\"b\"\r\n",
          FLG_STR,
          { "a" } },
        { "EOF ends the parse before a later section", ":EOF\r\n:STR\r\n\"a\"\r\n", FLG_STR, {} },
        { "STR inside a longer word selects the messages", ":STRINGS\r\n\"a\"\r\n", FLG_STR, { "a" } },
        { "LANG inside a longer word selects the names", ":LANGUAGES\r\n\"a\"\r\n", FLG_LANG, { "a" } },
        { "FONT_MAC is tested before LANG and STR", ":FONT_MAC_LANG_STR\r\n\"f\"\r\n", FLG_FONT_MAC, { "f" } },
        { "LANG is tested before STR", ":STR_LANG\r\n\"l\"\r\n", FLG_STR, {} },
        { "a blank before the colon makes a data line", ":STR\r\n :LANG \"x\"\r\n\"y\"\r\n", FLG_STR, { "x", "y" } },
        { "FONT_WIN selects no section and ends the previous one",
          ":STR\r\n\"a\"\r\n:FONT_WIN\r\n\"w\"\r\n",
          FLG_STR,
          { "a" } },
        { "FONT_WIN entries reach no section", ":FONT_WIN\r\n\"w\"\r\n", FLG_FONT_MAC, {} },
        { "lines before the first marker belong to no section",
          "\xef\xbb\xbf\r\n\"pre\"\r\n:STR\r\n\"a\"\r\n",
          FLG_STR,
          { "a" } },
        { "comments and blank lines are skipped and not counted",
          ":STR\r\n# \"c\"\r\n\r\n\r\n\"a\"\r\n#\r\n\"b\"\r\n",
          FLG_STR,
          { "a", "b" } },
        { "entries keep counting across a second marker of the same section",
          ":STR\r\n\"a\"\r\n:LANG\r\n\"x\"\r\n:STR\r\n\"b\"\r\n",
          FLG_STR,
          { "a", "b" } },
        { "without EOF the parse ends with the text, last line without line end included",
          ":STR\r\n\"a\"\r\n\"b\"",
          FLG_STR,
          { "a", "b" } },

        // Entries
        { "text before the opening and after the closing quote is dropped",
          ":STR\r\nid 3 = \"text\" trailing \"more\"\r\n",
          FLG_STR,
          { "text" } },
        { "an empty entry counts", ":STR\r\n\"\"\r\n\"b\"\r\n", FLG_STR, { "", "b" } },
        { "escaped quote belongs to the entry",
          ":STR\r\n\"say \\\"hi\\\" now\" tail\r\n",
          FLG_STR,
          { "say \"hi\" now" } },
        { "escapes r n t and backslash", ":STR\r\n\"a\\rb\\nc\\td\\\\e\"\r\n", FLG_STR, { "a\rb\nc\td\\e" } },
        { "an unknown escape keeps backslash and letter", ":STR\r\n\"C:\\path\\q\"\r\n", FLG_STR, { "C:\\path\\q" } },
        { "an entry without closing quote runs to the line end",
          ":STR\r\n\"open entry\r\n\"b\"\r\n",
          FLG_STR,
          { "open entry", "b" } },
        { "a backslash last on the line stays", ":STR\r\n\"ends with\\\r\n", FLG_STR, { "ends with\\" } },
        { "a backslash before the closing quote escapes it", ":STR\r\n\"a\\\"\r\n", FLG_STR, { "a\"" } },
        { "UTF-8 entries become Unicode strings",
          ":LANG\r\n\"Fran\xc3\xa7"
          "ais\"\r\n\"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\"\r\n",
          FLG_LANG,
          { juce::String::fromUTF8 ("Fran\xc3\xa7"
                                    "ais"),
            juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e") } },
        { "a data line without a quote is an empty entry", ":STR\r\nno quote\r\n\"b\"\r\n", FLG_STR, { "", "b" } },

        // Line ends
        { "LF-only text", ":STR\n\n\"a\"\n\"b\"\n:EOF\n", FLG_STR, { "a", "b" } },
        { "CR-only text", ":STR\r\r\"a\"\r\"b\"\r:EOF\r", FLG_STR, { "a", "b" } },

        // Limits
        { "entries beyond max are ignored, parsing goes on",
          ":STR\r\n\"1\"\r\n\"2\"\r\n\"3\"\r\n\"4\"\r\n\"5\"\r\n:LANG\r\n",
          FLG_STR,
          { "1", "2", "3", "4" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto table = parse (c.text, c.section);
        const auto expected = slots (c.expected);

        // All slots are compared, not just the expected entries, so an entry written too many or
        // in the wrong place fails too.
        for (int i = 0; i < kSlots; ++i)
            EXPECT_EQ (toString (table[static_cast<size_t> (i)]), toString (expected[static_cast<size_t> (i)]))
                << "slot " << i;
    }
}

TEST (TxtLoaderParse, MaxLimitsTheSlotsWritten)
{
    // Four entries meet a limit of two while the table has room for four: slots 2 and 3 must still
    // hold "old".
    const auto table = parse (":STR\r\n\"1\"\r\n\"2\"\r\n\"3\"\r\n\"4\"\r\n", FLG_STR, 2);
    EXPECT_EQ (table, slots ({ "1", "2" }));
}

TEST (TxtLoaderParse, NothingBeyondTheLengthIsRead)
{
    const std::string text = ":STR\r\n\"a\"\r\n\"b\"\r\n";
    const char* pointer = text.data();
    // This is 11: 6 bytes for the marker line and 5 for the first entry. The second entry still
    // follows in memory, so a parser that ran on to a terminating zero would put "b" into slot 1.
    const int length = static_cast<int> (text.find ("\"b\"")); // cut just before the second entry
    std::vector<juce::String> table (kSlots, kOld);
    TxtLoader::Load (&pointer, &length, FLG_STR, table.data(), kSlots);
    EXPECT_EQ (table, slots ({ "a" }));
}

TEST (TxtLoaderParse, OverlongLineKeepsItsFirst2047Bytes)
{
    const std::string text = ":STR\r\n\"" + std::string (3000, 'x') + "\"\r\n\"b\"\r\n";
    const auto table = parse (text, FLG_STR);
    // The line is 3002 bytes long. The part that is kept has no closing quote, so the entry runs
    // to its end. The rest of the line must be discarded and not counted as another entry, or "b"
    // would not land in slot 1.
    EXPECT_EQ (table[0].length(), 2046); // 2047 bytes of line minus the opening quote
    EXPECT_EQ (table[1], "b");
}

TEST (TxtLoaderParse, LfOnlyAndCrOnlyFormsOfEveryResourceGiveTheSameEntries)
{
    for (int locale = 0; locale < kLocaleCount; ++locale)
    {
        SCOPED_TRACE (locale);
        const std::string crlf (*ptextList[locale].pointer, static_cast<size_t> (*ptextList[locale].length));
        std::string lf, cr;
        for (size_t i = 0; i < crlf.size(); ++i)
        {
            // At the last byte compare() looks at the one character that is left, so nothing is
            // read beyond the end.
            if (crlf.compare (i, 2, "\r\n") == 0)
            {
                lf += '\n';
                cr += '\r';
                // Steps over the LF; the loop's own increment then moves past the pair.
                ++i;
                continue;
            }
            lf += crlf[i];
            cr += crlf[i];
        }

        // Twenty slots take ids 0 to 19; the last three messages of each resource fall beyond max
        // and are not compared.
        std::vector<juce::String> a (20), b (20), c (20);
        const char* p = crlf.data();
        int n = static_cast<int> (crlf.size());
        TxtLoader::Load (&p, &n, FLG_STR, a.data(), 20);
        p = lf.data();
        n = static_cast<int> (lf.size());
        TxtLoader::Load (&p, &n, FLG_STR, b.data(), 20);
        p = cr.data();
        n = static_cast<int> (cr.size());
        TxtLoader::Load (&p, &n, FLG_STR, c.data(), 20);

        EXPECT_EQ (a, b);
        EXPECT_EQ (a, c);
        // Three tables that stayed empty would also be equal, so one message known to have text,
        // "OK" in English, shows that the parse produced something.
        EXPECT_EQ (a[4].isNotEmpty(), true);
    }
}

TEST (TxtLoaderParse, ASwitchToAShorterTextKeepsThePreviousTextsInTheRemainingSlots)
{
    std::vector<juce::String> table (20);
    // Fills slots 0 to 19 with English, the state a language switch starts from.
    TxtLoader::Load (ptextList[0].pointer, ptextList[0].length, FLG_STR, table.data(), 20);

    std::string shorter = ":STR\r\n";
    // Fifteen entries, "de0" to "de14", leave slots 15 to 19 without a new text.
    for (int id = 0; id < 15; ++id)
        shorter += "\"de" + std::to_string (id) + "\"\r\n";
    shorter += ":EOF\r\n";
    const char* p = shorter.data();
    const int n = static_cast<int> (shorter.size());
    TxtLoader::Load (&p, &n, FLG_STR, table.data(), 20);

    // Load overwrites slot by slot and clears nothing, so slot 14 is the last new text and slot 15
    // still holds the English one. A translation that lacked messages would therefore show the
    // previous language, which is why ResourceTest.cpp insists on complete texts.
    EXPECT_EQ (table[14], "de14");
    EXPECT_EQ (table[15], "Updating your %s firmware.");
    EXPECT_EQ (table[19], "It was not possible to update the program.");
}

TEST (TxtLoaderParse, ReadWritesTheUnescapedEntry)
{
    // Read is not told the size of the buffer; the caller has to provide room for the entry and
    // its terminating zero.
    char out[64];
    TxtLoader::Read ("x\"a\\tb\"y", out);
    EXPECT_STREQ (out, "a\tb");
    // Reuses the buffer on purpose: without a quote Read must still write an empty string, or the
    // previous result would remain.
    TxtLoader::Read ("no quote at all", out);
    EXPECT_STREQ (out, "");
}

//==============================================================================
class TxtLoaderInstance : public ::testing::Test
{
protected:
    // The loader is one object shared by the whole process, so an instance left by another test,
    // with its locale, is dropped first. Release must also accept a call without an instance: the
    // first test below releases by itself, and TearDown then does so again.
    void SetUp() override { TxtLoader::releaseInstance(); }
    void TearDown() override { TxtLoader::releaseInstance(); }
};

TEST_F (TxtLoaderInstance, GetInstanceCreatesOneInstanceWithNamesFontsAndMessages)
{
    ASSERT_EQ (TxtLoader::m_pinstance, nullptr);
    TxtLoader* loader = TxtLoader::getInstance();
    ASSERT_NE (loader, nullptr);
    EXPECT_EQ (TxtLoader::getInstance(), loader);
    // With an instance present this must keep it; a new one would leave the pointer held in loader
    // stale.
    TxtLoader::createInstance();
    EXPECT_EQ (TxtLoader::m_pinstance, loader);

    // The start locale depends on the language preferences of the machine, so only its range can
    // be checked.
    EXPECT_GE (loader->m_locale, 0);
    EXPECT_LE (loader->m_locale, 11);
    for (bool available : loader->m_available)
        EXPECT_TRUE (available);

    EXPECT_EQ (loader->getLang (0), "English");
    EXPECT_EQ (loader->getLang (9), juce::String::fromUTF8 ("\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87"));
    EXPECT_EQ (loader->getFont (0), "Arial");
    EXPECT_EQ (loader->getFont (6), "Geneva CY");
    EXPECT_EQ (loader->getFont (10), "AppleGothic Regular");
    EXPECT_EQ (loader->getFont (11), "Osaka-Mono");
    // Without an argument getFont uses the current locale, whichever one the machine led to.
    EXPECT_EQ (loader->getFont(), loader->getFont (static_cast<unsigned> (loader->m_locale)));
    // Id 2 reads the same in every language, so this holds for any start locale.
    EXPECT_EQ (loader->getString (2), "ZEQ-470");

    TxtLoader::releaseInstance();
    EXPECT_EQ (TxtLoader::m_pinstance, nullptr);
}

TEST_F (TxtLoaderInstance, GettersAnswerOutOfRangeWithTheEmptyString)
{
    TxtLoader* loader = TxtLoader::getInstance();
    // The last valid id, 22, has text in every language; together with the next line it pins the
    // limit exactly.
    EXPECT_FALSE (loader->getString (TxtLoader::kStringCount - 1).isEmpty());
    EXPECT_TRUE (loader->getString (TxtLoader::kStringCount).isEmpty());
    EXPECT_TRUE (loader->getString (zeq::TextId::textIdEnd).isEmpty());
    EXPECT_TRUE (loader->getLang (12).isEmpty());
    EXPECT_TRUE (loader->getFont (12).isEmpty());
    // The conversion wraps -1 to the largest unsigned value, so a negative locale has to be caught
    // by the upper limit.
    EXPECT_TRUE (loader->getFont (static_cast<unsigned> (-1)).isEmpty()); // getFont() before any load
    EXPECT_TRUE (loader->getString (0xffffffffu).isEmpty());
}

TEST_F (TxtLoaderInstance, SetLocaleSwitchesTheMessagesBehindTheSameReferences)
{
    TxtLoader* loader = TxtLoader::getInstance();
    // Sets a known language first, as the one chosen at creation varies with the machine.
    loader->setLocale (0);
    // The reference is kept across the switches below. It stays valid only because setLocale
    // writes the new text into the same string object; a loader that rebuilt its table elsewhere
    // would leave such references dangling.
    const juce::String& cancel = loader->getString (zeq::TextId::cancelButton);
    EXPECT_EQ (cancel, "Cancel");

    loader->setLocale (2);
    EXPECT_EQ (loader->m_locale, 2);
    EXPECT_EQ (cancel, "Abbrechen");
    EXPECT_EQ (loader->getFont(), "Arial");

    loader->setLocale (11);
    EXPECT_EQ (cancel, juce::String::fromUTF8 ("\xe3\x82\xad\xe3\x83\xa3\xe3\x83\xb3\xe3\x82\xbb\xe3\x83\xab"));
    EXPECT_EQ (loader->getFont(), "Osaka-Mono");
    EXPECT_EQ (loader->getString (2), "ZEQ-470");

    loader->setLocale (12); // out of range: ignored
    EXPECT_EQ (loader->m_locale, 11);
}
