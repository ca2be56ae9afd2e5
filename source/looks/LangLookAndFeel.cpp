/*
 * Paints one popup menu item at a time, switching the process-wide fallback font while the item's
 * text is drawn. The drawing hook moves the origin to the item, handles separators and returns
 * early, then sets the colour and opacity before a scoped LanguageFallback looks the text up in
 * TxtLoader. Icon or tick, text, shortcut and arrow follow while that object is alive, and its
 * destructor puts the earlier fallback name back.
 */
#include "CustomLookAndFeel.h"

#include "FallbackFont.h"
#include "TxtLoader.h"

namespace zeq
{

namespace
{
/** While alive, the fallback font is the font of the language that text names (first match,
    ignoring case); restores the previous fallback when it goes. Leaves the fallback alone for
    a text that names no language, and for an empty name or font. */
class LanguageFallback
{
public:
    explicit LanguageFallback (const juce::String& text)
    {
        if (text.isEmpty())
            return;

        auto* loader = TxtLoader::getInstance();
        if (loader == nullptr)
            return;

        for (unsigned i = 0; i < (unsigned)kLocaleCount; ++i)
        {
            if (text.equalsIgnoreCase (loader->getLang (i)))
            {
                const auto& font = loader->getFont (i);
                if (font.isNotEmpty())
                {
                    // Must be read before the switch below, or the destructor would restore the
                    // language's own font.
                    previous = juce::Font::getFallbackFontName();
                    switched = true;
                    setFallbackFontName (font);
                }
                // The first matching name ends the search even when its font is empty; later
                // locales are not tried.
                return;
            }
        }
    }

    ~LanguageFallback()
    {
        if (switched)
            setFallbackFontName (previous);
    }

private:
    juce::String previous;
    // Tells the destructor whether previous holds a saved name; without it, an item that names no
    // language would overwrite the fallback with an empty string.
    bool switched = false;

    JUCE_DECLARE_NON_COPYABLE (LanguageFallback)
};
} // namespace

LangLookAndFeel::~LangLookAndFeel() = default;

void LangLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Item coordinates: the toolkit passes the item's own bounds, normally at (0, 0).
    juce::Graphics::ScopedSaveState saved (g);
    // Everything below uses coordinates relative to the item; the saved state undoes this shift,
    // and the colour and font changes, on each return path.
    g.setOrigin (area.getPosition());

    const auto width = area.getWidth();
    const auto height = area.getHeight();
    const auto halfH = (float)height * 0.5f;

    if (isSeparator)
    {
        constexpr auto indent = 5.5f;
        g.setColour (juce::Colour (0x33000000));
        g.drawLine (indent, halfH, (float)width - indent, halfH);
        g.setColour (juce::Colour (0x66FFFFFF));
        g.drawLine (indent, halfH + 1.0f, (float)width - indent, halfH + 1.0f);
        return;
    }

    const auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    if (isHighlighted)
    {
        g.setColour (juce::Colour (0xFF000040));
        g.fillRect (1, 1, width - 2, height - 2);
        // A highlighted item takes the look's highlight text colour, so a textColour passed by the
        // caller has no effect on it.
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (colour);
    }

    const auto opacity = isActive ? 1.0f : 0.3f;
    // Has to follow the setColour calls above, since setting a colour replaces the opacity. The
    // icon does not use the current colour, so it gets the same value as an argument.
    if (! isActive)
        g.setOpacity (opacity);

    // From here to the end of the item, the name's missing characters come from its own
    // language's font.
    const LanguageFallback fallback (text);

    auto font = getPopupMenuFont();
    // An item 13 pixels high limits the font to 10; one 26 pixels high allows 20, and a smaller
    // menu font keeps its size.
    const auto maxFontHeight = (float)height / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // Integer arithmetic: height 20 gives a border of 25, height 21 gives 26. The column is
    // reserved even without icon or tick, so item texts line up.
    const auto leftBorder = (height * 5) / 4;

    if (icon != nullptr)
    {
        icon->drawWithin (g, juce::Rectangle<float> (2.0f, 1.0f, (float)(leftBorder - 4), (float)(height - 2)),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, opacity);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        const auto ascent = font.getAscent();
        // As tall as the font's ascent and centred on the item's middle, so the tick scales with
        // the text.
        const juce::Rectangle<float> box (2.0f, halfH - ascent * 0.5f, (float)(leftBorder - 4), ascent);
        g.fillPath (tick, tick.getTransformToScaleToFit (box, true));
    }

    g.drawFittedText (text, leftBorder, 0, width - leftBorder - 4, height, juce::Justification::centredLeft, 1, 0.7f);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        // Shares the text's area but is right-aligned, ending 8 pixels before the item's right
        // edge; a shortcut that is too long ends in an ellipsis.
        g.drawText (shortcutKeyText, leftBorder, 0, width - leftBorder - 8, height, juce::Justification::centredRight,
                    true);
    }

    if (hasSubMenu)
    {
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        // For an item 200 wide and 20 high the arrow's upright side stands at x = 188, pointing
        // right.
        const auto x = (float)width - 0.6f * (float)height;

        juce::Path arrow;
        arrow.addTriangle (x, halfH - arrowH * 0.5f, x, halfH + arrowH * 0.5f, x + 0.6f * arrowH, halfH);
        g.fillPath (arrow);
    }
}

} // namespace zeq
