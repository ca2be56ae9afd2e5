// What each platform's font lookup (native/) gives the shared font resolver (FontResolver.cpp),
// which caches its answers and serves FontResolver.h.
#pragma once

#include "fonts/FontResolver.h"

#include <optional>

namespace zeq::platform
{

/** The toolkit's font height spans a face's ascent and descent, and faces declare these very
    differently: CJK faces reserve 1.45 em, so their glyphs would come out a third smaller than
    Latin ones at the same height. Every face's typeface therefore scales it by its em square
    instead, one em being 1 / fontHeightInEms of the font height (the proportion of the Arial face
    the texts name), and keeps the face's own ascent-to-descent ratio for the baseline. */
constexpr float fontHeightInEms = 1.117f;

/** A typeface that reads one installed face's glyphs as they are needed. A character that the
    face does not map is left to the toolkit, which then takes it from the fallback font. */
class FaceTypeface : public juce::CustomTypeface
{
public:
    /** True when the face itself maps c, without any fallback. Call from the thread that draws
        with the typeface. */
    virtual bool mapsCharacter (juce::juce_wchar c) const = 0;
};

/** Loads what lookUpFontFace needs before its first answer, on the calling thread (nothing where
    the platform needs nothing loaded). One implementation per platform. Called at most once, by
    prepareFontLookup's thread. */
void loadFontConfiguration();

/** The installed face that best serves family for text in language (see findFontFace), asked of
    the system afresh. One implementation per platform. The resolver calls it under its lock. */
std::optional<FontFace> lookUpFontFace (const juce::String& family, bool bold, bool italic,
                                        const juce::String& language);

/** A new typeface drawing face, as lookUpFontFace found it; null when the face cannot be opened.
    One implementation per platform. The resolver calls it once per face, under its lock. */
juce::ReferenceCountedObjectPtr<FaceTypeface> openFaceTypeface (const FontFace& face);

/** Whether a font style name ("Bold Italic", "Oblique") asks for the bold weight, and for a
    slanted face. Pure. */
bool fontStyleIsBold (const juce::String& style);
bool fontStyleIsItalic (const juce::String& style);

} // namespace zeq::platform
