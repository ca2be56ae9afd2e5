// Whether a toolkit typeface that the font resolver did not make has a glyph for a character.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zeq::platform
{

/** True when typeface has its own glyph for c. A toolkit typeface draws some shape for every
    character, so c counts as missing when its outline is the one drawn for a character that no
    font has; whitespace without an outline counts as present when the face maps it (the missing
    shape is not empty). Call from the thread that draws with the typeface. */
bool toolkitTypefaceHasGlyph (juce::Typeface& typeface, juce::juce_wchar c);

} // namespace zeq::platform
