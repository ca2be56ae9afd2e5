// AlineButton and BtnLookAndFeel, drawn offscreen through a recording context.
#include <cmath>

#include <gtest/gtest.h>

#include "AlineButton.h"
#include "CustomLookAndFeel.h"
#include "RecordingContext.h"

namespace
{
using zeq::test::Canvas;
using Kind = zeq::test::RecordingContext::Kind;

// A light grey whose darkened forms are easy to work out: darker (amount) divides each channel by
// 1 + amount, so 234 / 1.2 gives 195 (0xC3) for the middle of the gradient and 234 / 1.7 gives 137
// (0x89) for the outline.
const juce::Colour background { 234, 234, 234 };

// Makes paintButton callable from the tests, so a button can be drawn straight into a canvas
// without a window. It also replaces the black that AlineButton starts with by the light grey, for
// both toggle states, because black could not show any darkening.
struct Button : zeq::AlineButton
{
    explicit Button (const juce::String& name, int w = 100, int h = 24)
        : zeq::AlineButton (name)
    {
        setSize (w, h);
        setColour (juce::TextButton::buttonColourId, background);
        setColour (juce::TextButton::buttonOnColourId, background);
    }

    using zeq::AlineButton::paintButton;
};

/** Every vertex of the flattened path, in drawing coordinates. */
std::vector<juce::Point<float>> outline (const zeq::test::RecordingContext::Call& c)
{
    std::vector<juce::Point<float>> points;
    // The iterator yields straight segments, and only the end of each is kept; the start of a
    // closed sub-path comes back as the end of its closing segment. The recorded transform is
    // applied here, so the callers can compare with drawing coordinates directly.
    for (juce::PathFlatteningIterator it (c.path, c.pathTransform, 0.01f); it.next();)
        points.push_back ({ it.x2, it.y2 });
    return points;
}

/** The two fillPath calls of one background: the gradient fill, then the stroked outline. */
void expectFillAndOutline (const Canvas& canvas, std::vector<const zeq::test::RecordingContext::Call*>& paths)
{
    // The list goes out through a reference because the ASSERT macros return from the enclosing
    // function without a value, which compiles only in a void function. The entries are pointers
    // to recorded calls, so the canvas has to live as long as they are used.
    paths = canvas.context.ofKind (Kind::fillPath);
    ASSERT_EQ (paths.size(), 2u);
    ASSERT_TRUE (paths[0]->fill.isGradient());
    ASSERT_TRUE (paths[1]->fill.isColour());
}

TEST (ButtonLook, PillOfA100By24ButtonWithGreyGradientAndDarkOutline)
{
    Button button ("OK");
    // Checked first because the button paints through its look; with another look, the numbers
    // below would describe someone else's drawing.
    ASSERT_NE (dynamic_cast<zeq::BtnLookAndFeel*> (&button.getLookAndFeel()), nullptr);

    Canvas canvas (100, 24);
    button.paintButton (canvas.g, false, false);

    std::vector<const zeq::test::RecordingContext::Call*> paths;
    expectFillAndOutline (canvas, paths);

    // Shape at (0.5, 0.5), 99 × 23; every point on the straight top or bottom edge or on one of
    // the two semicircles of radius 11.5 centred at (12, 12) and (88, 12).
    EXPECT_EQ (paths[0]->rect, juce::Rectangle<float> (0.5f, 0.5f, 99.0f, 23.0f));
    auto points = outline (*paths[0]);
    ASSERT_GT (points.size(), 20u);
    // The limits follow from the shape: its ends lie at 0.5 and 99.5, and a radius of half the
    // height, 11.5, puts the centres at x = 12 and x = 88. Between them a vertex may lie only on y
    // = 0.5 or y = 23.5.
    for (auto p : points)
    {
        if (p.x < 12.0f)
            EXPECT_NEAR (p.getDistanceFrom ({ 12.0f, 12.0f }), 11.5f, 0.02f) << p.toString();
        else if (p.x > 88.0f)
            EXPECT_NEAR (p.getDistanceFrom ({ 88.0f, 12.0f }), 11.5f, 0.02f) << p.toString();
        else
            EXPECT_TRUE (std::abs (p.y - 0.5f) < 0.01f || std::abs (p.y - 23.5f) < 0.01f) << p.toString();
    }

    // Vertical gradient over the shape: white, the colour darkened by 0.2, white.
    const auto& gradient = *paths[0]->fill.gradient;
    EXPECT_FALSE (gradient.isRadial);
    EXPECT_FLOAT_EQ (gradient.point1.y, 0.5f);
    EXPECT_FLOAT_EQ (gradient.point2.y, 23.5f);
    EXPECT_EQ (gradient.point1.x, gradient.point2.x);
    ASSERT_EQ (gradient.getNumColours(), 3);
    EXPECT_EQ (gradient.getColour (0), juce::Colours::white);
    EXPECT_DOUBLE_EQ (gradient.getColourPosition (1), 0.5);
    EXPECT_EQ (gradient.getColour (1).getARGB(), 0xFFC3C3C3u);
    EXPECT_EQ (gradient.getColour (2), juce::Colours::white);

    // The outline: the same path, one pixel wide, darkened by 0.7.
    EXPECT_EQ (paths[1]->fill.colour.getARGB(), 0xFF898989u);
    // Stroking adds half a pixel on each side of the 99 × 23 shape, which brings the bounds back
    // to the full button. They are rounded since the bounds of a stroked curve need not be exact.
    EXPECT_TRUE (paths[1]->rect.toNearestInt() == juce::Rectangle<int> (0, 0, 100, 24)) << paths[1]->rect.toString();

    // Pixels: corners untouched, the middle row in the darkened colour, the top edge outlined.
    EXPECT_TRUE (canvas.pixel (0, 0).isTransparent());
    EXPECT_TRUE (canvas.pixel (99, 23).isTransparent());
    const auto middle = canvas.pixel (30, 12);
    // The tolerance covers the distance from the pixel's centre to the middle stop. At y = 12.5
    // the gradient is 12 / 23 = 0.522 of the way down, and 0.022 / 0.5 of the 60 levels between
    // 195 and white is about 2.6.
    EXPECT_NEAR (middle.getRed(), 0xC3, 3);
    EXPECT_EQ (middle.getRed(), middle.getBlue());
    // The stroke is centred on y = 0.5 and so covers y = 0 to 1, the whole of the top pixel row;
    // no gradient shows through.
    EXPECT_EQ (canvas.pixel (50, 0).getARGB(), 0xFF898989u);
}

TEST (ButtonLook, HeldDownFillsWithTheFixedBlueGradientWhateverTheColour)
{
    // Two very different colours have to give the same three gradient stops, while the outline
    // still follows the colour that was set.
    for (auto colour : { background, juce::Colours::red })
    {
        Button button ("OK");
        button.setColour (juce::TextButton::buttonColourId, colour);
        Canvas canvas (100, 24);
        button.paintButton (canvas.g, true, true);

        std::vector<const zeq::test::RecordingContext::Call*> paths;
        expectFillAndOutline (canvas, paths);
        const auto& gradient = *paths[0]->fill.gradient;
        ASSERT_EQ (gradient.getNumColours(), 3);
        EXPECT_EQ (gradient.getColour (0).getARGB(), 0xFFB9C8F0u);
        EXPECT_EQ (gradient.getColour (1).getARGB(), 0xFF529CE7u);
        EXPECT_EQ (gradient.getColour (2).getARGB(), 0xFF8CDEFDu);
        EXPECT_EQ (paths[1]->fill.colour, colour.darker (0.7f));
        // A loose check that the blue reaches the pixels: the middle stop has 231 blue against 82
        // red, far beyond the margin of 60.
        EXPECT_GT (canvas.pixel (50, 12).getBlue(), canvas.pixel (50, 12).getRed() + 60);
    }
}

TEST (ButtonLook, ToggledOnUsesTheOnColour)
{
    Button button ("OK");
    // The off colour stays grey, so a gradient made from the wrong one of the two colours would
    // show. The on colour has three different channels, which also exposes swapped ones.
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (100, 150, 200));
    button.setToggleState (true, juce::dontSendNotification);
    Canvas canvas (100, 24);
    button.paintButton (canvas.g, false, false);

    std::vector<const zeq::test::RecordingContext::Call*> paths;
    expectFillAndOutline (canvas, paths);
    EXPECT_EQ (paths[0]->fill.gradient->getColour (1), juce::Colour (100, 150, 200).darker (0.2f));
}

TEST (ButtonLook, ConnectedEdgesAreInsetByATenthAndGetSquareCorners)
{
    Button button ("OK");
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    Canvas canvas (100, 24);
    button.paintButton (canvas.g, false, false);

    std::vector<const zeq::test::RecordingContext::Call*> paths;
    expectFillAndOutline (canvas, paths);
    // The connected left side is inset by 0.1 and the right side still by 0.5, so the width is 100
    // - 0.1 - 0.5 = 99.4. The top and bottom are unchanged.
    EXPECT_EQ (paths[0]->rect, juce::Rectangle<float> (0.1f, 0.5f, 99.4f, 23.0f));

    auto points = outline (*paths[0]);
    // Looks for a vertex practically on the given point. A rounded corner has none there, since
    // its curve passes well inside the corner of the rectangle.
    auto has = [&] (juce::Point<float> q) {
        return std::any_of (points.begin(), points.end(), [q] (auto p) { return p.getDistanceFrom (q) < 0.001f; });
    };
    EXPECT_TRUE (has ({ 0.1f, 0.5f }));  // square top-left
    EXPECT_TRUE (has ({ 0.1f, 23.5f })); // square bottom-left
    for (auto p : points)
    {
        if (p.x > 88.0f) // the right end stays a semicircle
        {
            EXPECT_NEAR (p.getDistanceFrom ({ 88.0f, 12.0f }), 11.5f, 0.02f) << p.toString();
        }
    }

    // Pixels: the square left end fills the corner that a round end leaves empty.
    EXPECT_FALSE (canvas.pixel (0, 1).isTransparent());
    EXPECT_TRUE (canvas.pixel (99, 1).isTransparent());
}

TEST (ButtonLook, DrawBackgroundDrawsNothingOnceASideIsNotAboveTheThickness)
{
    struct Case
    {
        float w, h;
        bool draws;
    };
    // The thickness passed below is 1. A side of exactly 1 is included to pin the comparison:
    // equal to the thickness draws nothing, 1.5 draws. Each side is tried alone, so one that is
    // too small is enough to stop the drawing.
    for (auto c : { Case { 1.0f, 10.0f, false }, Case { 10.0f, 1.0f, false }, Case { 0.5f, 0.5f, false },
                    Case { 1.5f, 10.0f, true }, Case { 10.0f, 1.5f, true } })
    {
        Canvas canvas (20, 20);
        zeq::BtnLookAndFeel::drawBackground (canvas.g, 2.0f, 2.0f, c.w, c.h, background, 1.0f, -1.0f, false, false,
                                             false, false, false);
        EXPECT_EQ (canvas.context.calls.empty(), ! c.draws) << c.w << " x " << c.h;
    }
}

TEST (ButtonLook, GivenCornerSizeIsUsedAsTheRadius)
{
    Canvas canvas (100, 40);
    zeq::BtnLookAndFeel::drawBackground (canvas.g, 0.0f, 0.0f, 100.0f, 40.0f, background, 1.0f, 5.0f, false, false,
                                         false, false, false);
    auto paths = canvas.context.ofKind (Kind::fillPath);
    ASSERT_EQ (paths.size(), 2u);
    // The arc is centred at (5, 5) for a shape starting at (0, 0), so drawBackground uses the
    // rectangle as given; the half-pixel inset seen with whole buttons comes from its caller. Only
    // vertices in the top-left corner square are measured.
    for (auto p : outline (*paths[0]))
    {
        if (p.x < 5.0f && p.y < 5.0f)
        {
            EXPECT_NEAR (p.getDistanceFrom ({ 5.0f, 5.0f }), 5.0f, 0.02f) << p.toString();
        }
    }
}

//==============================================================================
/** Glyph calls of a painted button. */
std::vector<const zeq::test::RecordingContext::Call*> paintCaption (Button& button, Canvas& canvas)
{
    button.paintButton (canvas.g, false, false);
    return canvas.context.ofKind (Kind::drawGlyph);
}

TEST (ButtonCaption, HeightIsFourFifthsOfTheButtonUpToThirteen)
{
    struct Case
    {
        int h;
        float fontHeight;
    };
    // The font height is min (0.8 × h, 13). For 16 that is 12.8, just below the limit; for 24 it
    // would be 19.2 and is held at 13.
    for (auto c : { Case { 30, 13.0f }, Case { 24, 13.0f }, Case { 16, 12.8f }, Case { 15, 12.0f }, Case { 10, 8.0f } })
    {
        Button button ("OK", 100, c.h);
        Canvas canvas (100, c.h);
        auto glyphs = paintCaption (button, canvas);
        ASSERT_EQ (glyphs.size(), 2u) << c.h;
        for (auto* g : glyphs)
        {
            EXPECT_FLOAT_EQ (g->font.getHeight(), c.fontHeight) << c.h;
            EXPECT_EQ (g->fill.colour.getARGB(), 0xFF101010u);
        }
    }
}

TEST (ButtonCaption, UsesTheStoredFaceStyleAndJustification)
{
    Button button ("OK", 200, 30);
    button.setFont ("DejaVu Serif");
    button.setStyle (juce::Font::bold);
    button.setAline (juce::Justification::centredLeft);

    Canvas canvas (200, 30);
    auto glyphs = paintCaption (button, canvas);
    ASSERT_EQ (glyphs.size(), 2u);
    EXPECT_EQ (glyphs[0]->font.getTypefaceName(), "DejaVu Serif");
    EXPECT_TRUE (glyphs[0]->font.isBold());
    // The text area starts 4 pixels in from the side, and the glyph's translation is its origin,
    // so left-aligned text begins near 4. The half pixel leaves room for rounding in the layout.
    EXPECT_NEAR (glyphs[0]->pathTransform.getTranslationX(), 4.0f, 0.5f); // left edge of the text area

    // Default: centred, "<Sans-Serif>", plain.
    Button plain ("OK", 200, 30);
    Canvas canvas2 (200, 30);
    auto centred = paintCaption (plain, canvas2);
    ASSERT_EQ (centred.size(), 2u);
    EXPECT_EQ (centred[0]->font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FALSE (centred[0]->font.isBold());
    // On a button 200 wide the middle is at 100, and half of a two-letter caption at height 13 is
    // well under 20, so the first glyph starts beyond 80.
    EXPECT_GT (centred[0]->pathTransform.getTranslationX(), 80.0f);
}

TEST (ButtonCaption, TooWideCaptionIsSqueezedToSeventyPercentThenCut)
{
    // Must be the font that a 24-high button uses, at its limit of 13, because the button widths
    // below are computed from what it measures.
    const juce::Font font (juce::Font::getDefaultSansSerifFontName(), 13.0f, juce::Font::plain);
    const juce::String word ("Wxyz");
    const auto natural = font.getStringWidthFloat (word);
    const auto textArea = 92.0f; // 100 - 8

    // Just too wide (natural width 1.25 × the area): squeezed to fit, nothing cut.
    {
        // The 8 added are the two side margins of 4. The remaining text area is natural / 1.25,
        // which calls for a scale of about 0.8: squeezing is needed, but it stays above the 0.7
        // limit, so all four letters survive.
        Button button (word, (int)std::round (natural / 1.25f) + 8, 24);
        Canvas canvas (button.getWidth(), 24);
        auto glyphs = paintCaption (button, canvas);
        ASSERT_EQ (glyphs.size(), 4u);
        EXPECT_NEAR (glyphs[0]->font.getHorizontalScale(), (float)(button.getWidth() - 8) / natural, 0.01f);
        EXPECT_GT (glyphs[0]->font.getHorizontalScale(), 0.7f);
    }

    // Far too wide: squeezed to exactly 70 %, then cut on one line within the text area.
    {
        juce::String caption;
        // The caption grows to at least twice the text area, 184 pixels. Even at 70 % that is
        // about 129, still more than 92, so squeezing alone cannot make it fit.
        while (font.getStringWidthFloat (caption) < textArea * 2.0f)
            caption << word;

        Button button (caption, 100, 24);
        Canvas canvas (100, 24);
        auto glyphs = paintCaption (button, canvas);
        ASSERT_FALSE (glyphs.empty());
        EXPECT_LT ((int)glyphs.size(), caption.length());
        EXPECT_FLOAT_EQ (glyphs[0]->font.getHorizontalScale(), 0.7f);
        const auto firstY = glyphs[0]->pathTransform.getTranslationY();
        for (auto* g : glyphs)
        {
            EXPECT_GE (g->font.getHorizontalScale(), 0.7f - 1.0e-4f);
            EXPECT_GE (g->pathTransform.getTranslationX(), 4.0f - 0.01f);
            // 96 is the right end of the text area, 100 - 4; each glyph has to start before it.
            EXPECT_LT (g->pathTransform.getTranslationX(), 96.0f);
            EXPECT_FLOAT_EQ (g->pathTransform.getTranslationY(), firstY); // one line
        }
    }
}

//==============================================================================
/** Counts the repaint requests that reach a component: the toolkit invalidates a component's
    cached image on every repaint before passing the request up, also without a parent or peer. */
struct RepaintCounter : juce::CachedComponentImage
{
    // Borrowed from the test, which keeps the integer alive for as long as the counter is
    // installed.
    int* count;
    explicit RepaintCounter (int* c)
        : count (c)
    {
    }
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        // Returning true tells the component to go on handing the request upwards, so counting
        // doesn't alter how the repaint proceeds.
        ++*count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++*count;
        return true;
    }
    void releaseResources() override {}
};

TEST (ButtonText, SameCaptionStillRepaintsAndSettersAloneDoNot)
{
    Button button ("OK");
    // The toolkit drops repaint requests of an invisible component before they reach the cached
    // image, so without this nothing would be counted.
    button.setVisible (true);
    int repaints = 0;
    // The button takes ownership of the counter.
    button.setCachedComponentImage (new RepaintCounter (&repaints));
    // Installing the image triggers a repaint of its own, which must not count towards the checks.
    repaints = 0;

    button.setFont ("DejaVu Serif");
    button.setStyle (juce::Font::bold);
    button.setAline (juce::Justification::left);
    EXPECT_EQ (repaints, 0);

    button.setButtonText ("OK");
    EXPECT_EQ (repaints, 1);
    EXPECT_EQ (button.getButtonText(), "OK");

    button.setButtonText ("Cancel");
    // Exactly one more: a changed caption must not be repainted once by the toolkit for the change
    // and again for the unconditional repaint.
    EXPECT_EQ (repaints, 2);
    EXPECT_EQ (button.getButtonText(), "Cancel");

    button.setButtonText ("cancel"); // case-sensitive: a change
    EXPECT_EQ (repaints, 3);
    EXPECT_EQ (button.getButtonText(), "cancel");

    // Deletes the counter while its integer still exists. The integer is declared after the button
    // and so is destroyed before it; a repaint in the button's destructor would otherwise write to
    // a dead variable.
    button.setCachedComponentImage (nullptr);
}

TEST (ButtonConstruction, OwnLookBlackColoursAndTheNameAsCaption)
{
    // The plain class is used here because the helper Button overwrites the colours being checked.
    zeq::AlineButton button ("x");
    EXPECT_NE (dynamic_cast<zeq::BtnLookAndFeel*> (&button.getLookAndFeel()), nullptr);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), juce::Colours::black);
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId), juce::Colours::black);
    EXPECT_EQ (button.getButtonText(), "x");

    zeq::AlineButton other ("y"); // one look per button
    EXPECT_NE (&other.getLookAndFeel(), &button.getLookAndFeel());
}

} // namespace
