// Font lookup for the updater: every font name finds a face that can show its language.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zeq
{

/** The language code (of langList: "en", "ru", "zh-Hans" ...) that a font name of language.txt
    serves: the code of the first locale index whose font is that name, compared ignoring case.
    Empty for a name that no language uses. Any thread. */
juce::String languageOfFont (const juce::String& fontName);

/** The face to draw font with.

    The name of the font, or the current fallback font name (juce::Font::getFallbackFontName) when
    it is the default sans-serif placeholder "<Sans-Serif>", is resolved with the language it
    serves (languageOfFont) to an installed face that covers that language's script
    (zeq::platform::findTypeface). The serif and monospaced placeholders, an empty fallback name
    and a name that finds no face at all get the toolkit's own default. Never null. Any thread. */
juce::Typeface::Ptr typefaceForFont (const juce::Font& font);

/** The look to install as the toolkit's default look (juce::LookAndFeel::setDefaultLookAndFeel)
    at start-up: the toolkit asks the default look for the face of every font it has not cached
    yet, and this one answers with typefaceForFont. Otherwise the toolkit's V2 look.

    Create and destroy it on the message thread; uninstall it (setDefaultLookAndFeel (nullptr))
    before it is destroyed.
*/
class TypefaceLookAndFeel : public juce::LookAndFeel_V2
{
public:
    TypefaceLookAndFeel() = default;
    ~TypefaceLookAndFeel() override = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    JUCE_DECLARE_NON_COPYABLE (TypefaceLookAndFeel)
};

} // namespace zeq
