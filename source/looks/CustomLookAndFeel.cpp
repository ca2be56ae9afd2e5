/*
 * Draws button backgrounds and progress bars directly into the Graphics it is given, keeping
 * nothing between calls. For a button, the hook turns size and connected edges into an inset
 * rectangle and flat-side flags, and the static drawBackground builds one path from them that
 * serves both the fill and the outline. The progress bar is painted in layers, background, fill,
 * then text, so each later one covers the earlier.
 */
#include "CustomLookAndFeel.h"

namespace zeq
{

//==============================================================================
BtnLookAndFeel::~BtnLookAndFeel() = default;

void BtnLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                           const juce::Colour& backgroundColour, bool /*isMouseOverButton*/,
                                           bool isButtonDown)
{
    const auto w = (float)button.getWidth();
    const auto h = (float)button.getHeight();

    // The outline is centred on the path, so half its 1-pixel width falls outside. With a 0.5
    // inset a free 100-pixel width gives a shape from 0.5 to 99.5, whose outline covers exactly 0
    // to 100 instead of being cut off at the component's edge.
    const auto left = button.isConnectedOnLeft() ? 0.1f : 0.5f;
    const auto right = button.isConnectedOnRight() ? 0.1f : 0.5f;
    const auto top = button.isConnectedOnTop() ? 0.1f : 0.5f;
    const auto bottom = button.isConnectedOnBottom() ? 0.1f : 0.5f;

    drawBackground (g, left, top, w - left - right, h - top - bottom, backgroundColour, 1.0f, -1.0f,
                    button.isConnectedOnLeft(), button.isConnectedOnRight(), button.isConnectedOnTop(),
                    button.isConnectedOnBottom(), isButtonDown);
}

void BtnLookAndFeel::drawBackground (juce::Graphics& g, float x, float y, float width, float height,
                                     const juce::Colour& colour, float thickness, float cornerSize, bool flatLeft,
                                     bool flatRight, bool flatTop, bool flatBottom, bool isDown)
{
    if (width <= thickness || height <= thickness)
        return;

    // A 99 by 25 shape with a negative cornerSize gets r = 12.5 and d = 25, so the two arcs on
    // each side meet and the ends are full half circles.
    const auto r = cornerSize < 0.0f ? juce::jmin (width, height) * 0.5f : cornerSize;
    const auto d = r * 2.0f;
    const auto right = x + width;
    const auto bottom = y + height;
    constexpr auto pi = juce::MathConstants<float>::pi;

    // One closed path, clockwise from the top-left corner; arcs are quarter circles of radius r
    // tangent to both edges, angles clockwise from 12 o'clock.
    juce::Path p;

    // One flat edge is enough to square the corner, since a quarter circle has to touch both of
    // its edges.
    if (flatLeft || flatTop)
    {
        p.startNewSubPath (x, y);
    }
    else
    {
        // Starts where the arc begins; addArc then continues this sub-path, and the later lineTo
        // calls end at the next arc's start for the same reason.
        p.startNewSubPath (x, y + r);
        p.addArc (x, y, d, d, pi * 1.5f, pi * 2.0f);
    }

    if (flatRight || flatTop)
    {
        p.lineTo (right, y);
    }
    else
    {
        p.lineTo (right - r, y);
        p.addArc (right - d, y, d, d, 0.0f, pi * 0.5f);
    }

    if (flatRight || flatBottom)
    {
        p.lineTo (right, bottom);
    }
    else
    {
        p.lineTo (right, bottom - r);
        p.addArc (right - d, bottom - d, d, d, pi * 0.5f, pi);
    }

    if (flatLeft || flatBottom)
    {
        p.lineTo (x, bottom);
    }
    else
    {
        p.lineTo (x + r, bottom);
        p.addArc (x, bottom - d, d, d, pi, pi * 1.5f);
    }

    p.closeSubPath();

    juce::ColourGradient gradient;
    // Both points share the same x, so the colour changes only from top to bottom.
    gradient.point1 = { 0.0f, y };
    gradient.point2 = { 0.0f, bottom };
    gradient.isRadial = false;

    if (isDown)
    {
        gradient.addColour (0.0, juce::Colour (0xFFB9C8F0));
        gradient.addColour (0.5, juce::Colour (0xFF529CE7));
        gradient.addColour (1.0, juce::Colour (0xFF8CDEFD));
    }
    else
    {
        gradient.addColour (0.0, juce::Colours::white);
        gradient.addColour (0.5, colour.darker (0.2f));
        gradient.addColour (1.0, juce::Colours::white);
    }

    g.setGradientFill (gradient);
    g.fillPath (p);

    // Stroked after the fill, because the inner half of the outline lies over the filled area.
    g.setColour (colour.darker (0.7f));
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
ProgressLookAndFeel::~ProgressLookAndFeel() = default;

void ProgressLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                           double progress, const juce::String& textToShow)
{
    g.fillAll (bar.findColour (juce::ProgressBar::backgroundColourId, false));

    juce::ColourGradient gradient;
    gradient.point1 = { 2.0f, 2.0f };
    // The gradient ends two pixels above the bottom of the fill: at height 24 it runs from 2 to 20
    // while the fill reaches 22, and the last rows keep the end colour.
    gradient.point2 = { 2.0f, (float)(height - 4) };
    gradient.isRadial = false;
    gradient.addColour (0.0, juce::Colour (0xFFA7A7A7));
    gradient.addColour (0.5, juce::Colour (0xFF646464));
    gradient.addColour (1.0, juce::Colour (0xFF6C6C6C));

    // A bar narrower than 4 pixels has no room for a fill (and would invert the limits).
    const auto span = juce::jmax (0.0, (double)width - 4.0);
    // At width 204 the span is 200, so progress 0.25 fills 50 pixels and 1.5 stops at 200. A
    // negative progress gives 0 and skips the fill.
    const auto fillWidth = (float)juce::jlimit (0.0, span, progress * span);

    if (fillWidth > 0.0f)
    {
        g.setGradientFill (gradient);
        g.fillRect (juce::Rectangle<float> (2.0f, 2.0f, fillWidth, (float)(height - 4)));
    }

    if (textToShow.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (0.8f * (float)height, juce::Font::plain));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

} // namespace zeq
