// Fuzz target: arbitrary bytes as a text resource, parsed for each section the program asks for
// (":FONT_MAC" and ":LANG" of the language list, ":STR" of a language), into tables of exactly the
// sizes the program uses.
//
// The text lies in a buffer of exactly its size with no terminating zero, and each table is a heap
// array of exactly max entries, so a read past the text or a write past the table is caught
// (ASan). Checked as well: no entry is longer than a line can hold, and the entries do not depend
// on max (a larger table gets the same first entries, and its other slots stay as they were).
#include "FuzzCheck.h"
#include "TxtLoader.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX)
        return 0;

    // A copy of exactly size bytes, so the text has no terminating zero and nothing after it.
    std::unique_ptr<char[]> copy (new char[size > 0 ? size : 1]);
    std::memcpy (copy.get(), data, size);
    const char* text = size > 0 ? copy.get() : nullptr;
    const int length = static_cast<int> (size);

    const struct
    {
        FlgTable section;
        int max;
    } wanted[] = { { FLG_FONT_MAC, kLocaleCount }, { FLG_LANG, kLocaleCount }, { FLG_STR, TxtLoader::kStringCount } };

    constexpr int wideMax = 64;
    // Longer than any entry can be (a line keeps at most 2047 bytes), so no entry equals it.
    const juce::String untouched = juce::String::repeatedString ("~", 8 * TxtLoader::kLineSize);

    for (const auto& w : wanted)
    {
        std::unique_ptr<juce::String[]> table (new juce::String[static_cast<std::size_t> (w.max)]);
        TxtLoader::Load (&text, &length, w.section, table.get(), w.max);

        std::unique_ptr<juce::String[]> wide (new juce::String[wideMax]);
        for (int i = 0; i < wideMax; ++i)
            wide[i] = untouched;
        TxtLoader::Load (&text, &length, w.section, wide.get(), wideMax);

        for (int i = 0; i < w.max; ++i)
        {
            // A line keeps at most 2047 bytes; a byte that is not valid UTF-8 may come back as a
            // character of up to three bytes.
            ZEQ_FUZZ_CHECK (std::strlen (table[i].toRawUTF8())
                            <= static_cast<std::size_t> (TxtLoader::kLineSize - 1) * 3);
            ZEQ_FUZZ_CHECK (wide[i] == untouched ? table[i].isEmpty() : wide[i] == table[i]);
        }

        // Filled slots come first: once one is left untouched, so are all after it.
        bool gap = false;
        for (int i = 0; i < wideMax; ++i)
        {
            const bool isUntouched = wide[i] == untouched;
            ZEQ_FUZZ_CHECK (! (gap && ! isUntouched));
            gap = gap || isUntouched;
        }
    }
    return 0;
}
