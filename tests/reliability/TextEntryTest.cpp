// Entries of a text resource that are not well-formed UTF-8 (none of the embedded resources has
// one; the fuzzer found that such an entry made the toolkit's string conversion write past its
// allocation): each byte that starts no well-formed sequence becomes U+FFFD, and well-formed text
// passes unchanged.
#include "TxtLoader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
juce::String parsedEntry (const std::string& entryBytes)
{
    const std::string text = ":STR\r\n\"" + entryBytes + "\"\r\n:EOF\r\n";
    const char* pointer = text.data();
    const int length = static_cast<int> (text.size());
    juce::String table[1];
    TxtLoader::Load (&pointer, &length, FLG_STR, table, 1);
    return table[0];
}

std::string utf8Of (const juce::String& s)
{
    return s.toStdString();
}

const std::string replacement = "\xEF\xBF\xBD";
} // namespace

TEST (TextEntries, MalformedUtf8BecomesReplacementCharacters)
{
    const struct
    {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        { "well-formed, one to four bytes", "A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80",
          "A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80" },
        { "lead bytes without continuation (the fuzzer's find)",
          "\xF0\xF0\xF0"
          "A",
          replacement + replacement + replacement + "A" },
        { "overlong encoding of a zero byte", "\xC0\x80", replacement + replacement },
        { "surrogate", "\xED\xA0\x80", replacement + replacement + replacement },
        { "above U+10FFFF", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement },
        { "sequence cut short by the closing quote", "x\xE2\x82", "x" + replacement + replacement },
        { "stray continuation and 0xFF", "\x80\xFF", replacement + replacement },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (utf8Of (parsedEntry (c.in)), c.out);
    }
}
