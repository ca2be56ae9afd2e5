// The updater's three looks: pill-shaped buttons, a grey progress bar, and a language menu that
// draws each language's name with that language's font as the fallback face.
//
// Each look derives from juce::LookAndFeel_V2, whose defaults (popup menu font 17 plain, its tick
// shape, its popup colours) are the ones these looks rely on, and replaces one drawing hook. A
// look must outlive every component it is installed on: take it off (setLookAndFeel (nullptr))
// before deleting it. All drawing runs on the message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zeq
{

/** Button background: a flat vertical gradient (white, colour darkened by 0.2, white) in a pill
    shape with a one-pixel outline in the colour darkened by 0.7; a fixed blue gradient while the
    button is held down. No hover effect. Holds no state. */
class BtnLookAndFeel : public juce::LookAndFeel_V2
{
public:
    BtnLookAndFeel() = default;
    /** Take the look off every button that uses it first (AlineButton does so for its own). */
    ~BtnLookAndFeel() override;

    /** Insets the button's bounds by 0.5 pixel on each free edge and 0.1 on each connected edge,
        then calls drawBackground with outline thickness 1 and corners of half the smaller side.
        Called from the button's paint on the message thread. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;

    /** Fills and outlines one closed shape in (x, y, width, height). A negative cornerSize means
        half the smaller of width and height. A corner is a quarter circle unless one of its edges
        is flat, then square. Draws nothing when width or height is not above thickness.
        Pure function of its arguments; draws into g only. */
    static void drawBackground (juce::Graphics& g, float x, float y, float width, float height,
                                const juce::Colour& colour, float thickness, float cornerSize, bool flatLeft,
                                bool flatRight, bool flatTop, bool flatBottom, bool isDown);
};

/** Progress bar: the bar's own background colour, a grey vertical gradient fill inset by two
    pixels that grows from the left, and the text in white, 0.8 × the bar's height, centred.
    ProgressBar::foregroundColourId is not used. Holds no state. */
class ProgressLookAndFeel : public juce::LookAndFeel_V2
{
public:
    ProgressLookAndFeel() = default;
    /** Take the look off every bar that uses it first. */
    ~ProgressLookAndFeel() override;

    /** Called by the bar's paint on the message thread. Fills the bar with its own
        ProgressBar::backgroundColourId, then (2, 2, fill, height - 4) with a gradient from
        0xFFA7A7A7 at y 2 over 0xFF646464 to 0xFF6C6C6C at y height - 4, where fill is progress ×
        (width - 4) limited to 0 .. width - 4 (nothing for 0 or less), then a non-empty text in
        white, 0.8 × height, plain, centred in the whole bar and never shortened to an ellipsis. */
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;
};

/** Language menu: the standard popup item, with a fixed 0xFF000040 highlight, and while an item
    that names one of the twelve languages is drawn, that language's font is the process-wide
    fallback face, so its name takes the characters its own font lacks from a face that has them.
    The previous fallback is restored before the call returns. Reads the names and fonts through
    TxtLoader::getInstance(). Holds no state; message thread only (the fallback is global). */
class LangLookAndFeel : public juce::LookAndFeel_V2
{
public:
    LangLookAndFeel() = default;
    /** Take the look off the combo box that uses it first. */
    ~LangLookAndFeel() override;

    /** Called by the popup menu for each item on the message thread, area being the item's
        bounds. A separator is two lines across the middle (0x33000000, then 0x66FFFFFF one pixel
        lower), 5.5 pixels in from both ends. Any other item: the highlight background, then with
        the item's language font as fallback (when its text names a language, ignoring case) the
        popup font limited to height / 1.3, the icon (only ever reduced) or the tick in the left
        border of (height × 5) / 4 pixels, the text fitted on one line after it, the shortcut text
        and the sub-menu arrow. An inactive item is drawn at 30 % opacity. */
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
};

} // namespace zeq
