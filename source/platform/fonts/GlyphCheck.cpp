#include "fonts/GlyphCheck.h"

namespace zeq::platform
{
namespace
{
/** A character that no font maps (the last code point is a permanent non-character): every face
    draws its "missing glyph" shape for it. */
constexpr juce::juce_wchar kNeverMapped = 0x10FFFF;
} // namespace

bool toolkitTypefaceHasGlyph (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

    if (glyphs.isEmpty())
        return false;

    juce::Array<int> missingGlyphs;
    offsets.clearQuick();
    typeface.getGlyphPositions (juce::String::charToString (kNeverMapped), missingGlyphs, offsets);

    juce::Path shape, missingShape;
    typeface.getOutlineForGlyph (glyphs.getFirst(), shape);

    if (! missingGlyphs.isEmpty())
        typeface.getOutlineForGlyph (missingGlyphs.getFirst(), missingShape);

    if (shape.isEmpty())
        return juce::CharacterFunctions::isWhitespace (c) && ! missingShape.isEmpty();

    juce::MemoryOutputStream a, b;
    shape.writePathToStream (a);
    missingShape.writePathToStream (b);
    return a.getMemoryBlock() != b.getMemoryBlock();
}

} // namespace zeq::platform
