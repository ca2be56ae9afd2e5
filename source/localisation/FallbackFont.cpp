/*
 * Switches the fallback font, skipping an unchanged name to keep cached typefaces.
 */
#include "FallbackFont.h"

namespace zeq
{

void setFallbackFontName (const juce::String& name)
{
    if (name == juce::Font::getFallbackFontName())
        return;

    juce::Font::setFallbackFontName (name);
    juce::Typeface::clearTypefaceCache();
}

} // namespace zeq
