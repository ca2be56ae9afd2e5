/*
 * Picks the typeface for a font by first settling its name, then looking that name up together
 * with the language it serves, and falling back to JUCE's default typeface when nothing is found.
 * The look's override only forwards to the free function, so both give the same answer.
 */
#include "TypefaceLookAndFeel.h"

#include "Binary.h"
#include "TxtLoader.h"
#include "fonts/FontResolver.h"

namespace zeq
{
namespace
{
/** The ":FONT_MAC" names of language.txt, parsed once. */
struct FontNames
{
    FontNames() { TxtLoader::Load (&language_txt_pointer, &language_txt_length, FLG_FONT_MAC, names, kLocaleCount); }

    juce::String names[kLocaleCount];
};
} // namespace

juce::String languageOfFont (const juce::String& fontName)
{
    // Built on the first call, which C++ makes safe across threads; later calls only read it.
    static const FontNames fonts;

    if (fontName.isNotEmpty())
        for (int i = 0; i < kLocaleCount; ++i)
            if (fonts.names[i].equalsIgnoreCase (fontName))
                return plangList[i].code;

    return {};
}

juce::Typeface::Ptr typefaceForFont (const juce::Font& font)
{
    juce::String name = font.getTypefaceName();

    if (name == juce::Font::getDefaultSansSerifFontName())
        name = juce::Font::getFallbackFontName();
    else if (name == juce::Font::getDefaultSerifFontName() || name == juce::Font::getDefaultMonospacedFontName())
        name.clear();

    // The fallback name can itself be the sans-serif placeholder, so it is tested again here.
    if (name.isNotEmpty() && name != juce::Font::getDefaultSansSerifFontName())
        if (auto typeface = platform::findTypeface (name, font.getTypefaceStyle(), languageOfFont (name)))
            return typeface;

    return juce::Font::getDefaultTypefaceForFont (font);
}

juce::Typeface::Ptr TypefaceLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return typefaceForFont (font);
}

} // namespace zeq
