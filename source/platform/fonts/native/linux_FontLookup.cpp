// Linux: fontconfig picks the face, FreeType reads it.
//
// The toolkit's own font lookup on Linux knows only the family names found in .ttf/.otf/.pfb/.pcf
// files (no fontconfig aliases, no .ttc collections, where most CJK faces live), and falls back to
// one whole face when a name is unknown. Here fontconfig matches the name together with the
// language of the text, so "STHeiti" for Simplified Chinese yields a face that has Chinese
// glyphs, and the face is opened by file and face number, so faces inside collections work too.
#include "fonts/FontLookup.h"

#include <atomic>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <memory>
#include <utility>
#include <vector>

namespace zeq::platform
{
namespace
{
//==============================================================================
/** One FreeType library for all faces of this file; lives as long as the last face. */
struct FreeTypeLibrary
{
    FreeTypeLibrary()
    {
        if (FT_Init_FreeType (&library) != 0)
            library = nullptr;
    }
    ~FreeTypeLibrary()
    {
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    FT_Library library = nullptr;
};

std::shared_ptr<FreeTypeLibrary> sharedFreeTypeLibrary()
{
    static std::weak_ptr<FreeTypeLibrary> current;
    auto library = current.lock();

    if (library == nullptr)
    {
        library = std::make_shared<FreeTypeLibrary>();
        current = library;
    }

    return library;
}

//==============================================================================
/** Outline conversion: FreeType's outline in font units to a toolkit path scaled to a font height
    of 1, y pointing down, origin on the baseline. */
struct OutlineBuilder
{
    juce::Path path;
    float scale;
    bool open = false;

    juce::Point<float> point (const FT_Vector* v) const
    {
        return { scale * static_cast<float> (v->x), -scale * static_cast<float> (v->y) };
    }

    static OutlineBuilder& of (void* user) { return *static_cast<OutlineBuilder*> (user); }

    static int moveTo (const FT_Vector* to, void* user)
    {
        auto& b = of (user);

        if (b.open)
            b.path.closeSubPath();

        b.path.startNewSubPath (b.point (to));
        b.open = true;
        return 0;
    }

    static int lineTo (const FT_Vector* to, void* user)
    {
        auto& b = of (user);
        b.path.lineTo (b.point (to));
        return 0;
    }

    static int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto& b = of (user);
        b.path.quadraticTo (b.point (control), b.point (to));
        return 0;
    }

    static int cubicTo (const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
        auto& b = of (user);
        b.path.cubicTo (b.point (c1), b.point (c2), b.point (to));
        return 0;
    }
};

//==============================================================================
/** A typeface reading its glyphs from one face of a font file with FreeType. */
class FontFileTypeface final : public FaceTypeface
{
public:
    FontFileTypeface (std::shared_ptr<FreeTypeLibrary> lib, FT_Face ftFace)
        : library (std::move (lib)),
          face (ftFace)
    {
        // Scaled by its em square, with its own ascent-to-descent ratio (fontHeightInEms).
        const auto em = static_cast<float> (face->units_per_EM > 0 ? face->units_per_EM : 1000);
        unitScale = 1.0f / (em * fontHeightInEms);
        const auto lineUnits = static_cast<float> (face->ascender - face->descender);
        const float ascentShare = lineUnits > 0 ? static_cast<float> (face->ascender) / lineUnits : 0.8f;

        setCharacteristics (juce::String::fromUTF8 (face->family_name != nullptr ? face->family_name : ""),
                            juce::String::fromUTF8 (face->style_name != nullptr ? face->style_name : ""), ascentShare,
                            L' ');
    }

    ~FontFileTypeface() override { FT_Done_Face (face); }

    bool mapsCharacter (juce::juce_wchar c) const override
    {
        return FT_Get_Char_Index (face, static_cast<FT_ULong> (c)) != 0;
    }

    // Kerning pairs are added only between the characters loaded so far (addKerningPairs), so a
    // text whose characters were not all loaded before is measured again once they are: then every
    // pair within it is known, and the result is what a face with all its pairs would give.
    float getStringWidth (const juce::String& text) override
    {
        const auto before = loadedCount.load();
        const float width = CustomTypeface::getStringWidth (text);
        return loadedCount.load() == before ? width : CustomTypeface::getStringWidth (text);
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphNumbers,
                            juce::Array<float>& xOffsets) override
    {
        const auto before = loadedCount.load();
        CustomTypeface::getGlyphPositions (text, glyphNumbers, xOffsets);
        if (loadedCount.load() == before)
            return;
        glyphNumbers.clear();
        xOffsets.clear();
        CustomTypeface::getGlyphPositions (text, glyphNumbers, xOffsets);
    }

protected:
    bool loadGlyphIfPossible (juce::juce_wchar c) override
    {
        const FT_UInt glyphIndex = FT_Get_Char_Index (face, static_cast<FT_ULong> (c));

        if (glyphIndex == 0
            || FT_Load_Glyph (face, glyphIndex,
                              FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING)
                   != 0
            || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return false;

        OutlineBuilder builder { {}, unitScale };
        FT_Outline_Funcs funcs {};
        funcs.move_to = &OutlineBuilder::moveTo;
        funcs.line_to = &OutlineBuilder::lineTo;
        funcs.conic_to = &OutlineBuilder::conicTo;
        funcs.cubic_to = &OutlineBuilder::cubicTo;

        if (FT_Outline_Decompose (&face->glyph->outline, &funcs, &builder) != 0)
            return false;

        if (builder.open)
            builder.path.closeSubPath();

        addGlyph (c, builder.path, static_cast<float> (face->glyph->metrics.horiAdvance) * unitScale);

        if (FT_HAS_KERNING (face))
            addKerningPairs (c, glyphIndex);
        ++loadedCount;

        return true;
    }

private:
    /** Kerning from the face's 'kern' table between c and each character loaded before it, both
        ways, and with itself. Pairs with characters no text has drawn yet are not needed: they
        are added when such a character is loaded. (Every pair with every character the face maps
        cost a walk of its whole character map per glyph, most of a start's work.) Called by
        loadGlyphIfPossible, under the typeface's lock. */
    void addKerningPairs (juce::juce_wchar c, FT_UInt glyphIndex)
    {
        auto kerning = [this] (FT_UInt left, FT_UInt right) {
            FT_Vector k {};
            return FT_Get_Kerning (face, left, right, FT_KERNING_UNSCALED, &k) == 0
                       ? static_cast<float> (k.x) * unitScale
                       : 0.0f;
        };

        for (const auto& [other, otherGlyph] : loadedGlyphs)
        {
            if (const float k = kerning (glyphIndex, otherGlyph); k != 0.0f)
                addKerningPair (c, other, k);
            if (const float k = kerning (otherGlyph, glyphIndex); k != 0.0f)
                addKerningPair (other, c, k);
        }
        if (const float k = kerning (glyphIndex, glyphIndex); k != 0.0f)
            addKerningPair (c, c, k);
        loadedGlyphs.emplace_back (c, glyphIndex);
    }

    std::shared_ptr<FreeTypeLibrary> library;
    FT_Face face;
    float unitScale = 1.0f;
    std::vector<std::pair<juce::juce_wchar, FT_UInt>> loadedGlyphs; // under the typeface's lock
    std::atomic<std::size_t> loadedCount { 0 };                     // glyphs loaded so far
};

//==============================================================================
/** fontconfig's name for a language code of the updater's table. */
std::string fontconfigLanguage (const juce::String& language)
{
    if (language.equalsIgnoreCase ("zh-Hans"))
        return "zh-cn";
    if (language.equalsIgnoreCase ("zh-Hant"))
        return "zh-tw";
    return language.toLowerCase().toStdString();
}

juce::String stringOf (FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;

    if (FcPatternGetString (pattern, object, 0, &value) == FcResultMatch && value != nullptr)
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (value));

    return {};
}

/** Asks fontconfig for the candidates in its order of preference, and takes the first scalable
    face that covers the language exactly, else the first that covers it in another territory's
    variant, else the first scalable face. */
std::optional<FontFace> matchWithFontconfig (const juce::String& family, bool bold, bool italic,
                                             const std::string& language)
{
    if (FcInit() == FcFalse)
        return std::nullopt;

    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));

    if (! language.empty())
        FcPatternAddString (pattern, FC_LANG, reinterpret_cast<const FcChar8*> (language.c_str()));

    FcPatternAddInteger (pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger (pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcResult result = FcResultNoMatch;
    FcFontSet* candidates = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy (pattern);

    if (candidates == nullptr)
        return std::nullopt;

    FcPattern* chosen = nullptr;
    const FcLangResult wanted[] = { FcLangEqual, FcLangDifferentTerritory };

    for (int pass = 0; pass < 3 && chosen == nullptr; ++pass)
    {
        for (int i = 0; i < candidates->nfont && chosen == nullptr; ++i)
        {
            FcPattern* font = candidates->fonts[i];
            FcBool scalable = FcFalse;
            FcChar8* file = nullptr;

            if (FcPatternGetBool (font, FC_SCALABLE, 0, &scalable) != FcResultMatch || scalable == FcFalse
                || FcPatternGetString (font, FC_FILE, 0, &file) != FcResultMatch)
                continue;

            if (pass < 2 && ! language.empty())
            {
                FcLangSet* languages = nullptr;

                if (FcPatternGetLangSet (font, FC_LANG, 0, &languages) != FcResultMatch
                    || FcLangSetHasLang (languages, reinterpret_cast<const FcChar8*> (language.c_str()))
                           != wanted[pass])
                    continue;
            }

            chosen = font;
        }
    }

    std::optional<FontFace> face;

    if (chosen != nullptr)
    {
        int index = 0;
        FcPatternGetInteger (chosen, FC_INDEX, 0, &index);
        face = FontFace { stringOf (chosen, FC_FILE), index & 0xffff, stringOf (chosen, FC_FAMILY),
                          stringOf (chosen, FC_STYLE) };
    }

    FcFontSetDestroy (candidates);
    return face;
}

} // namespace

//==============================================================================
void loadFontConfiguration()
{
    // The configuration files and the font caches: most of a first lookup's time.
    FcInit();
}

std::optional<FontFace> lookUpFontFace (const juce::String& family, bool bold, bool italic,
                                        const juce::String& language)
{
    return matchWithFontconfig (family, bold, italic, fontconfigLanguage (language));
}

juce::ReferenceCountedObjectPtr<FaceTypeface> openFaceTypeface (const FontFace& face)
{
    auto library = sharedFreeTypeLibrary();
    FT_Face ftFace = nullptr;

    if (library->library == nullptr || FT_New_Face (library->library, face.file.toRawUTF8(), face.index, &ftFace) != 0)
        return nullptr;

    if (FT_Select_Charmap (ftFace, FT_ENCODING_UNICODE) != 0)
    {
        FT_Done_Face (ftFace);
        return nullptr;
    }

    return new FontFileTypeface (library, ftFace);
}

} // namespace zeq::platform
