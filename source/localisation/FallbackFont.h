// The toolkit's process-wide fallback font, switched so that the next drawing uses it.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zeq
{

/** Makes name the toolkit's fallback font (juce::Font::setFallbackFontName): the face of the
    default font "<Sans-Serif>" (menus, progress text) and of every character that a face lacks.

    The toolkit caches faces by name, and "<Sans-Serif>" resolves through the fallback name, so
    when the name actually changes its typeface and glyph caches are cleared: the next drawing
    looks the faces up again. Fonts already resolved (a juce::Font object that has drawn) keep their
    face. Message thread only (it changes process-wide state without a lock).
*/
void setFallbackFontName (const juce::String& name);

} // namespace zeq
