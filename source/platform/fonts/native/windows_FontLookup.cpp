// Windows: GDI finds the face and draws its glyphs.
//
// The toolkit's own Windows typeface asks GDI for the family by name: a name that is not
// installed silently becomes GDI's default face, and a character that face lacks is not drawn at
// all (no fallback). Here a family is used only when GDI lists it and it has the glyphs of the
// text's script; otherwise the face comes from a list of families known to cover that script on
// Windows (and the free faces a Wine prefix sees through fontconfig), and at last from any listed
// family that covers it. The typeface reads glyph outlines from GDI character by character, so a
// character the face lacks falls to the toolkit's fallback font, as on the other platforms.
#include "fonts/FontLookup.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace zeq::platform
{
namespace
{
//==============================================================================
/** Characters a face must have to serve a language: some of each script the texts use. */
const wchar_t* sampleFor (const juce::String& language)
{
    if (language.equalsIgnoreCase ("ru"))
        return L"\u0416\u0436\u042f\u044f\u0451"; // Cyrillic
    if (language.equalsIgnoreCase ("zh-Hans"))
        return L"\u7b80\u4f53\u4e2d\u6587\u8bbe\u7f6e\u5347"; // 简体中文设置升
    if (language.equalsIgnoreCase ("zh-Hant"))
        return L"\u7e41\u9ad4\u4e2d\u6587\u8a2d\u5b9a\u66f4"; // 繁體中文設定更
    if (language.equalsIgnoreCase ("ja"))
        return L"\u65e5\u672c\u8a9e\u306e\u30a2\u30c3\u30d7"; // 日本語のアップ
    if (language.equalsIgnoreCase ("ko"))
        return L"\ud55c\uad6d\uc5b4\uc5c5\ub370\uc774\ud2b8"; // 한국어업데이트
    return L"Aa\u00e9\u00df\u00e7\u00f1\u00f5";               // Latin
}

/** Families that cover a language's script, most wanted first: Windows' own faces, then free
    faces a Linux system (and so a Wine prefix) commonly has. */
std::vector<const wchar_t*> candidatesFor (const juce::String& language)
{
    if (language.equalsIgnoreCase ("zh-Hans"))
        return { L"Microsoft YaHei UI",
                 L"Microsoft YaHei",
                 L"SimHei",
                 L"DengXian",
                 L"SimSun",
                 L"Noto Sans CJK SC",
                 L"Noto Sans SC",
                 L"Source Han Sans SC",
                 L"WenQuanYi Micro Hei" };
    if (language.equalsIgnoreCase ("zh-Hant"))
        return { L"Microsoft JhengHei UI", L"Microsoft JhengHei", L"PMingLiU",          L"MingLiU",
                 L"Noto Sans CJK TC",      L"Noto Sans TC",       L"Source Han Sans TC" };
    if (language.equalsIgnoreCase ("ja"))
        return { L"Yu Gothic UI", L"Meiryo UI",          L"Meiryo",
                 L"MS UI Gothic", L"MS Gothic",          L"Noto Sans CJK JP",
                 L"Noto Sans JP", L"Source Han Sans JP", L"IPAGothic" };
    if (language.equalsIgnoreCase ("ko"))
        return { L"Malgun Gothic",      L"Gulim",      L"Dotum", L"Batang", L"Noto Sans CJK KR", L"Noto Sans KR",
                 L"Source Han Sans KR", L"NanumGothic" };
    return {
        L"Arial", L"Segoe UI", L"Tahoma", L"Microsoft Sans Serif", L"Verdana", L"Liberation Sans", L"DejaVu Sans"
    };
}

juce::String styleName (bool bold, bool italic)
{
    if (bold && italic)
        return "Bold Italic";
    if (bold)
        return "Bold";
    if (italic)
        return "Italic";
    return "Regular";
}

LOGFONTW logFontFor (const juce::String& family, bool bold, bool italic, LONG height)
{
    LOGFONTW lf {};
    lf.lfHeight = height;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_OUTLINE_PRECIS;
    lf.lfQuality = ANTIALIASED_QUALITY;
    family.copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (lf.lfFaceName), sizeof (lf.lfFaceName));
    return lf;
}

//==============================================================================
/** One GDI font selected into a memory device context of its own. */
class GdiFont
{
public:
    GdiFont (const juce::String& family, bool bold, bool italic, LONG height)
    {
        const LOGFONTW lf = logFontFor (family, bold, italic, height);
        font = CreateFontIndirectW (&lf);
        if (dc != nullptr && font != nullptr)
            previous = SelectObject (dc, font);
    }

    ~GdiFont()
    {
        if (dc != nullptr && previous != nullptr)
            SelectObject (dc, previous);
        if (font != nullptr)
            DeleteObject (font);
        if (dc != nullptr)
            DeleteDC (dc);
    }

    bool valid() const { return dc != nullptr && font != nullptr && previous != nullptr; }
    HDC context() const { return dc; }

    /** True when the font itself has a glyph for every character of text (UTF-16). */
    bool covers (const wchar_t* text) const
    {
        const int length = lstrlenW (text);
        std::vector<WORD> glyphs (static_cast<std::size_t> (length));
        if (! valid() || GetGlyphIndicesW (dc, text, length, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
            return false;
        for (const WORD glyph : glyphs)
            if (glyph == 0xffff)
                return false;
        return true;
    }

private:
    HDC dc = CreateCompatibleDC (nullptr);
    HFONT font = nullptr;
    HGDIOBJ previous = nullptr;

    GdiFont (const GdiFont&) = delete;
    GdiFont& operator= (const GdiFont&) = delete;
};

//==============================================================================
/** The outline families GDI lists, by name (bitmap faces and vertical "@" variants left out). */
std::vector<juce::String> installedFamilies()
{
    std::vector<juce::String> families;
    HDC dc = CreateCompatibleDC (nullptr);
    LOGFONTW lf {};
    lf.lfCharSet = DEFAULT_CHARSET;

    EnumFontFamiliesExW (
        dc, &lf,
        [] (const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM list) -> int {
            auto& names = *reinterpret_cast<std::vector<juce::String>*> (list);
            const juce::String name (font->lfFaceName);
            if ((type & RASTER_FONTTYPE) == 0 && ! name.startsWithChar ('@'))
                names.push_back (name);
            return 1;
        },
        reinterpret_cast<LPARAM> (&families), 0);

    DeleteDC (dc);

    std::sort (families.begin(), families.end());
    families.erase (std::unique (families.begin(), families.end()), families.end());
    return families;
}

bool isInstalled (const std::vector<juce::String>& families, const juce::String& family)
{
    for (const auto& f : families)
        if (f.equalsIgnoreCase (family))
            return true;
    return false;
}

/** The face for family, style and language: the family itself when installed and covering the
    language's script, else the first covering candidate, else the first covering installed family,
    else the family itself or the first installed candidate when installed, else nothing. */
std::optional<FontFace> matchWithGdi (const juce::String& family, bool bold, bool italic, const juce::String& language)
{
    const auto families = installedFamilies();
    if (families.empty())
        return std::nullopt;

    const wchar_t* const sample = sampleFor (language);
    const auto coveringFace = [&] (const juce::String& name) -> std::optional<FontFace> {
        if (isInstalled (families, name) && GdiFont (name, bold, italic, -64).covers (sample))
            return FontFace { {}, 0, name, styleName (bold, italic) };
        return std::nullopt;
    };

    if (auto face = coveringFace (family))
        return face;
    for (const wchar_t* candidate : candidatesFor (language))
        if (auto face = coveringFace (candidate))
            return face;
    for (const auto& installed : families)
        if (auto face = coveringFace (installed))
            return face;

    if (isInstalled (families, family))
        return FontFace { {}, 0, family, styleName (bold, italic) };
    for (const wchar_t* candidate : candidatesFor ({}))
        if (isInstalled (families, candidate))
            return FontFace { {}, 0, candidate, styleName (bold, italic) };
    return FontFace { {}, 0, families.front(), styleName (bold, italic) };
}

//==============================================================================
/** A typeface reading its glyphs from one GDI face. */
class GdiFaceTypeface final : public FaceTypeface
{
public:
    explicit GdiFaceTypeface (const FontFace& face)
        : unitsFont (face.family, fontStyleIsBold (face.style), fontStyleIsItalic (face.style), -emUnits)
    {
        // Scaled by its em square, with its own ascent-to-descent ratio (fontHeightInEms).
        unitScale = 1.0f / (static_cast<float> (emUnits) * fontHeightInEms);
        float ascentShare = 0.8f;

        OUTLINETEXTMETRICW metrics {};
        metrics.otmSize = sizeof (metrics);
        if (unitsFont.valid() && GetOutlineTextMetricsW (unitsFont.context(), sizeof (metrics), &metrics) != 0)
        {
            const auto above = static_cast<float> (metrics.otmTextMetrics.tmAscent);
            const auto line = above + static_cast<float> (metrics.otmTextMetrics.tmDescent);
            if (line > 0)
                ascentShare = above / line;
        }

        setCharacteristics (face.family, face.style, ascentShare, L' ');
    }

    bool mapsCharacter (juce::juce_wchar c) const override
    {
        const std::lock_guard<std::mutex> hold (lock);
        const auto text = utf16Of (c);
        return unitsFont.covers (text.c_str());
    }

protected:
    bool loadGlyphIfPossible (juce::juce_wchar c) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        const auto text = utf16Of (c);
        WORD glyph = 0;
        if (! unitsFont.valid() || text.size() != 1 || ! unitsFont.covers (text.c_str())
            || GetGlyphIndicesW (unitsFont.context(), text.c_str(), 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS)
                   == GDI_ERROR)
            return false;

        GLYPHMETRICS metrics {};
        const MAT2 identity { { 0, 1 }, { 0, 0 }, { 0, 0 }, { 0, 1 } };
        const DWORD size = GetGlyphOutlineW (unitsFont.context(), glyph, GGO_NATIVE | GGO_GLYPH_INDEX, &metrics, 0,
                                             nullptr, &identity);
        if (size == GDI_ERROR)
            return false;

        juce::Path path;
        if (size > 0)
        {
            std::vector<char> data (size);
            if (GetGlyphOutlineW (unitsFont.context(), glyph, GGO_NATIVE | GGO_GLYPH_INDEX, &metrics, size, data.data(),
                                  &identity)
                == GDI_ERROR)
                return false;
            path = outlineOf (data);
        }

        addGlyph (c, path, static_cast<float> (metrics.gmCellIncX) * unitScale);
        return true;
    }

private:
    static constexpr LONG emUnits = 2048; // outlines read at this height per em: whole font units for most faces

    static std::wstring utf16Of (juce::juce_wchar c)
    {
        const auto utf16 = juce::String::charToString (c).toUTF16();
        return std::wstring (reinterpret_cast<const wchar_t*> (utf16.getAddress()));
    }

    /** GDI's native outline (TrueType polygons of lines and quadratic splines, y up) as a path
        with y down, scaled to a font height of 1. */
    juce::Path outlineOf (const std::vector<char>& data) const
    {
        const auto value = [] (const FIXED& f) {
            return static_cast<float> (f.value) + static_cast<float> (f.fract) / 65536.0f;
        };
        const auto point = [&] (const POINTFX& p) {
            return juce::Point<float> (unitScale * value (p.x), -unitScale * value (p.y));
        };

        juce::Path path;
        const char* position = data.data();
        const char* const end = position + data.size();

        while (position + sizeof (TTPOLYGONHEADER) <= end)
        {
            const auto* header = reinterpret_cast<const TTPOLYGONHEADER*> (position);
            const char* const polygonEnd = position + header->cb;
            path.startNewSubPath (point (header->pfxStart));
            auto current = point (header->pfxStart);
            position += sizeof (TTPOLYGONHEADER);

            while (position < polygonEnd)
            {
                const auto* curve = reinterpret_cast<const TTPOLYCURVE*> (position);
                if (curve->wType == TT_PRIM_LINE)
                {
                    for (WORD i = 0; i < curve->cpfx; ++i)
                        path.lineTo (current = point (curve->apfx[i]));
                }
                else if (curve->wType == TT_PRIM_QSPLINE)
                {
                    // Implied on-curve points lie halfway between two control points.
                    for (WORD i = 0; i + 1 < curve->cpfx; ++i)
                    {
                        const auto control = point (curve->apfx[i]);
                        auto next = point (curve->apfx[i + 1]);
                        if (i + 2 < curve->cpfx)
                            next = (control + next) * 0.5f;
                        path.quadraticTo (control, next);
                        current = next;
                    }
                }
                else // TT_PRIM_CSPLINE
                {
                    for (WORD i = 0; i + 2 < curve->cpfx; i += 3)
                        path.cubicTo (point (curve->apfx[i]), point (curve->apfx[i + 1]),
                                      current = point (curve->apfx[i + 2]));
                }
                position += sizeof (TTPOLYCURVE) + (curve->cpfx - 1) * sizeof (POINTFX);
            }

            path.closeSubPath();
            position = polygonEnd;
        }
        return path;
    }

    mutable std::mutex lock; // GDI's device context is used by one caller at a time
    GdiFont unitsFont;
    float unitScale = 1.0f;
};

} // namespace

//==============================================================================
void loadFontConfiguration()
{
    // GDI keeps the installed faces itself: nothing to load first.
}

std::optional<FontFace> lookUpFontFace (const juce::String& family, bool bold, bool italic,
                                        const juce::String& language)
{
    return matchWithGdi (family, bold, italic, language);
}

juce::ReferenceCountedObjectPtr<FaceTypeface> openFaceTypeface (const FontFace& face)
{
    return new GdiFaceTypeface (face);
}

} // namespace zeq::platform
