// Finds an installed face for a font name and the language of the text it draws.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace zeq::platform
{

/** One face of an installed font file (a .ttc holds several, numbered from 0). Where the system
    names faces by family and style alone (GDI on Windows), file is empty and index 0. */
struct FontFace
{
    juce::String file;
    int index = 0;
    juce::String family;
    juce::String style;
};

/** Starts loading what the system's font lookup needs before its first answer (on Linux
    fontconfig's configuration and caches, a few milliseconds) on a thread of its own and returns
    at once, so that the first lookup finds it ready instead of loading it while the first screen
    waits. Lookups made meanwhile wait for it. The program calls it first thing; harmless when
    called again. Any thread. */
void prepareFontLookup();

/** The installed face that best serves the font family for text in language.

    language is a language code as the updater's language table writes it ("en", "ru",
    "zh-Hans", "zh-Hant", "ko", "ja"), or empty for no particular language. The family name is
    matched with the system's font configuration, aliases included ("Arial" finds its metric
    equivalent); among the candidates, the first face that covers the language's script wins, so
    a family that is not installed still yields a face that can show the text. bold and italic
    pick the weight and slant. Nothing when no outline font is installed at all.

    Results are cached for the life of the process. Thread-safe.
*/
std::optional<FontFace> findFontFace (const juce::String& family, bool bold, bool italic, const juce::String& language);

/** A typeface drawing with the face that findFontFace picks for the family, the font style
    ("Regular", "Bold", "Italic", "Bold Italic") and language. Null when there is none.

    A character that the face lacks is taken from the toolkit's fallback font
    (juce::Font::getFallbackFontName), glyph by glyph. Typefaces are cached per face for the life
    of the toolkit (released at its shutdown), so every name that resolves to one face shares one
    object. Thread-safe.
*/
juce::Typeface::Ptr findTypeface (const juce::String& family, const juce::String& style, const juce::String& language);

/** True when the typeface itself has a glyph for character c, without any fallback. For a
    typeface of findTypeface this asks its font file; for any other it compares c's outline with
    the outline drawn for a character that no font has. Whitespace without an outline counts as
    present when the face maps it. Call from the thread that draws with the typeface. */
bool typefaceHasGlyph (juce::Typeface& typeface, juce::juce_wchar c);

} // namespace zeq::platform
