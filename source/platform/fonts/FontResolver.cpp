// The font resolver's shared part: the caches and the public functions over the platform's
// lookup (FontLookup.h, native/).
#include "fonts/FontResolver.h"
#include "fonts/FontLookup.h"
#include "fonts/GlyphCheck.h"

#include <future>
#include <map>
#include <mutex>
#include <tuple>

namespace zeq::platform
{

bool fontStyleIsBold (const juce::String& style)
{
    return style.containsIgnoreCase ("Bold");
}
bool fontStyleIsItalic (const juce::String& style)
{
    return style.containsIgnoreCase ("Italic") || style.containsIgnoreCase ("Oblique");
}

namespace
{
/** The caches: name to face, face to typeface. Released at the toolkit's shutdown, so no
    typeface outlives it. */
class FontCache : private juce::DeletedAtShutdown
{
public:
    ~FontCache() override { clearSingletonInstance(); }

    std::optional<FontFace> face (const juce::String& family, bool bold, bool italic, const juce::String& language)
    {
        const std::lock_guard<std::mutex> hold (mutex);
        const auto key = std::make_tuple (family.toLowerCase(), bold, italic, language.toLowerCase());
        const auto found = faces.find (key);

        if (found != faces.end())
            return found->second;

        auto match = lookUpFontFace (family, bold, italic, language);
        faces.emplace (key, match);
        return match;
    }

    juce::Typeface::Ptr typeface (const FontFace& face)
    {
        const std::lock_guard<std::mutex> hold (mutex);
        const auto key = typefaceKey (face);
        const auto found = typefaces.find (key);

        if (found != typefaces.end())
            return found->second;

        juce::Typeface::Ptr result = openFaceTypeface (face).get();
        typefaces.emplace (key, result);
        return result;
    }

    JUCE_DECLARE_SINGLETON (FontCache, false)

private:
    FontCache() = default;

    using TypefaceKey = std::tuple<juce::String, int, juce::String, juce::String>;

    /** One face, one typeface: a face in a file is known by the file and its number there, a face
        the system names by family and style alone (no file) by those. */
    static TypefaceKey typefaceKey (const FontFace& face)
    {
        if (face.file.isNotEmpty())
            return { face.file, face.index, {}, {} };
        return { {}, 0, face.family.toLowerCase(), face.style };
    }

    std::mutex mutex;
    std::map<std::tuple<juce::String, bool, bool, juce::String>, std::optional<FontFace>> faces;
    std::map<TypefaceKey, juce::Typeface::Ptr> typefaces;
};

JUCE_IMPLEMENT_SINGLETON (FontCache)

} // namespace

//==============================================================================
namespace
{
/** The font configuration being loaded by prepareFontLookup, if it was called. */
struct Preparation
{
    std::mutex lock;
    std::shared_future<void> loaded; // not valid until prepareFontLookup

    static Preparation& get()
    {
        static Preparation preparation;
        return preparation;
    }

    void wait()
    {
        std::shared_future<void> pending;
        {
            const std::lock_guard<std::mutex> hold (lock);
            pending = loaded;
        }
        if (pending.valid())
            pending.wait();
    }
};
} // namespace

void prepareFontLookup()
{
    auto& preparation = Preparation::get();
    const std::lock_guard<std::mutex> hold (preparation.lock);
    if (! preparation.loaded.valid())
        preparation.loaded = std::async (std::launch::async, &loadFontConfiguration).share();
}

std::optional<FontFace> findFontFace (const juce::String& family, bool bold, bool italic, const juce::String& language)
{
    Preparation::get().wait();
    return FontCache::getInstance()->face (family, bold, italic, language);
}

juce::Typeface::Ptr findTypeface (const juce::String& family, const juce::String& style, const juce::String& language)
{
    const auto face = findFontFace (family, fontStyleIsBold (style), fontStyleIsItalic (style), language);
    return face.has_value() ? FontCache::getInstance()->typeface (*face) : nullptr;
}

bool typefaceHasGlyph (juce::Typeface& typeface, juce::juce_wchar c)
{
    if (auto* faceTypeface = dynamic_cast<FaceTypeface*> (&typeface))
        return faceTypeface->mapsCharacter (c);

    return toolkitTypefaceHasGlyph (typeface, c);
}

} // namespace zeq::platform
