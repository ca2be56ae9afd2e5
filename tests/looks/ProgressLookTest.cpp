// ProgressLookAndFeel, drawn offscreen through a recording context.
#include <gtest/gtest.h>

#include "CustomLookAndFeel.h"
#include "RecordingContext.h"

namespace
{
using zeq::test::Canvas;
using Kind = zeq::test::RecordingContext::Kind;

const juce::Colour barBackground { 8, 8, 8 };

// A progress bar with the look under test attached, sized and coloured for the pixel checks. The
// default size of 204 by 20 leaves a track of 200 by 16 inside a two-pixel inset, which keeps the
// expected widths round.
struct Bar
{
    explicit Bar (int w = 204, int h = 20)
    {
        bar.setSize (w, h);
        bar.setColour (juce::ProgressBar::backgroundColourId, barBackground);
        bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (61, 61, 61));
        bar.setLookAndFeel (&look);
    }

    ~Bar() { bar.setLookAndFeel (nullptr); }

    // Calls the look directly with the given progress and text. The bar supplies only its size and
    // colours here, so values outside 0 to 1 reach the look unchanged and its own limiting is
    // tested.
    void draw (Canvas& canvas, double progress, const juce::String& text)
    {
        look.drawProgressBar (canvas.g, bar, bar.getWidth(), bar.getHeight(), progress, text);
    }

    // The order of these members matters: bar refers to value and uses look, and as the last one
    // declared it is built last and destroyed first.
    zeq::ProgressLookAndFeel look;
    double value = 0.0;
    juce::ProgressBar bar { value };
};

TEST (ProgressLook, FillWidthFollowsTheValueWithinTheInsetTrack)
{
    // The expected width is the progress limited to 0..1, times the 200-pixel track: 0.25 gives
    // 50, 1.7 gives 200 and -0.3 gives nothing.
    struct Case
    {
        double progress;
        float fillWidth;
    }; // 0: no fill at all
    for (auto c : { Case { 0.0, 0.0f }, Case { 0.5, 100.0f }, Case { 0.25, 50.0f }, Case { 1.0, 200.0f },
                    Case { 1.7, 200.0f }, Case { -0.3, 0.0f } })
    {
        SCOPED_TRACE (c.progress);
        Bar bar;
        Canvas canvas (204, 20);
        bar.draw (canvas, c.progress, {});

        // The whole bar in its own background colour first.
        ASSERT_FALSE (canvas.context.calls.empty());
        const auto& first = canvas.context.calls.front();
        EXPECT_EQ (first.rect, juce::Rectangle<float> (0, 0, 204, 20));
        EXPECT_EQ (first.fill.colour, barBackground);

        // The background must not arrive as a floating-point fillRect, since this list is expected
        // to hold the gradient fill alone, or nothing at zero progress.
        auto fills = canvas.context.ofKind (Kind::fillRect);
        if (c.fillWidth == 0.0f)
        {
            EXPECT_TRUE (fills.empty());
            EXPECT_EQ (canvas.pixel (2, 10), barBackground);
            continue;
        }

        ASSERT_EQ (fills.size(), 1u);
        EXPECT_EQ (fills[0]->rect, juce::Rectangle<float> (2.0f, 2.0f, c.fillWidth, 16.0f));
        ASSERT_TRUE (fills[0]->fill.isGradient());
        const auto& gradient = *fills[0]->fill.gradient;
        EXPECT_FALSE (gradient.isRadial);
        EXPECT_EQ (gradient.point1, juce::Point<float> (2.0f, 2.0f));
        // The gradient ends at y 16 although the filled rectangle reaches down to y 18, so the
        // last two rows carry the plain end colour.
        EXPECT_EQ (gradient.point2, juce::Point<float> (2.0f, 16.0f));
        ASSERT_EQ (gradient.getNumColours(), 3);
        EXPECT_EQ (gradient.getColour (0).getARGB(), 0xFFA7A7A7u);
        EXPECT_EQ (gradient.getColour (1).getARGB(), 0xFF646464u);
        EXPECT_EQ (gradient.getColour (2).getARGB(), 0xFF6C6C6Cu);

        // Pixels: the fill's last column and the background right after it; the inset rows.
        const auto lastFilled = 2 + (int)c.fillWidth - 1;
        for (int y : { 2, 5, 9, 12, 15 }) // pixel centres along the gradient from y 2 to y 16
        {
            // Row 9, for example, has its centre at 9.5, which is (9.5 - 2) / 14 = 0.54 of the way
            // along. The tolerance of 2 leaves room for rounding in the renderer.
            const auto expected = gradient.getColourAtPosition ((y + 0.5 - 2.0) / 14.0);
            EXPECT_NEAR (canvas.pixel (lastFilled, y).getRed(), expected.getRed(), 2) << y;
            EXPECT_NEAR (canvas.pixel (lastFilled, y).getGreen(), expected.getGreen(), 2) << y;
        }
        EXPECT_EQ (canvas.pixel (lastFilled, 17).getARGB(), 0xFF6C6C6Cu); // past the end point
        EXPECT_EQ (canvas.pixel (1, 10), barBackground);
        EXPECT_EQ (canvas.pixel (lastFilled, 1), barBackground);
        EXPECT_EQ (canvas.pixel (lastFilled, 18), barBackground);
        if (lastFilled + 1 < 204)
        {
            EXPECT_EQ (canvas.pixel (lastFilled + 1, 10), barBackground);
        }
    }
}

// The font height has to follow the bar: 16 for a height of 20 and 24 for 30.
TEST (ProgressLook, TextIsWhiteAtFourFifthsOfTheHeightCentredAndAbsentWhenEmpty)
{
    for (int h : { 20, 30 })
    {
        Bar bar (204, h);
        Canvas canvas (204, h);
        // Progress 0 keeps the gradient out of the picture. Its top colour has a red value of 167,
        // which the ink search below, with its threshold of 128, would count as text.
        bar.draw (canvas, 0.0, "50%");

        auto glyphs = canvas.context.ofKind (Kind::drawGlyph);
        ASSERT_EQ (glyphs.size(), 3u);
        for (auto* g : glyphs)
        {
            EXPECT_FLOAT_EQ (g->font.getHeight(), 0.8f * (float)h);
            EXPECT_FALSE (g->font.isBold());
            EXPECT_EQ (g->font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
            EXPECT_EQ (g->fill.colour, juce::Colours::white);
        }

        // Centred: ink of the text roughly symmetric about the middle column.
        int minX = 204, maxX = -1;
        // Finds the leftmost and rightmost columns with bright pixels. The start values 204 and -1
        // mean that nothing was found, which the assertion on maxX catches before the centre is
        // computed.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 204; ++x)
                if (canvas.pixel (x, y).getRed() > 128)
                {
                    minX = juce::jmin (minX, x);
                    maxX = juce::jmax (maxX, x);
                }
        ASSERT_GE (maxX, 0);
        // The middle of a 204-pixel bar is 102. Three pixels are allowed because the blank space
        // beside the first and last glyphs differs.
        EXPECT_NEAR ((minX + maxX) * 0.5, 102.0, 3.0);
    }

    Bar bar;
    Canvas canvas (204, 20);
    bar.draw (canvas, 0.5, {});
    EXPECT_TRUE (canvas.context.ofKind (Kind::drawGlyph).empty());
}

TEST (ProgressLook, ProgressBarPaintsThroughTheLookWithItsPercentage)
{
    Bar bar;
    // The value is set before a second bar is built on it, because a ProgressBar reads the
    // variable in its constructor and afterwards only from its timer, which does not run in this
    // test. The bar inside Bar was built while the value was still 0.
    bar.value = 0.5;
    juce::ProgressBar shown (bar.value);
    shown.setSize (204, 20);
    shown.setColour (juce::ProgressBar::backgroundColourId, barBackground);
    shown.setLookAndFeel (&bar.look);

    Canvas canvas (204, 20);
    // Goes through the component's own painting, so this also covers what the bar passes to the
    // look: its progress and the percentage text it makes itself.
    shown.paintEntireComponent (canvas.g, false);
    auto fills = canvas.context.ofKind (Kind::fillRect);
    ASSERT_EQ (fills.size(), 1u);
    EXPECT_EQ (fills[0]->rect, juce::Rectangle<float> (2.0f, 2.0f, 100.0f, 16.0f));
    EXPECT_EQ (canvas.context.ofKind (Kind::drawGlyph).size(), 3u); // "50%"
    shown.setLookAndFeel (nullptr);
}

} // namespace
