#include "AlineButton.h"

#include "CustomLookAndFeel.h"

namespace zeq
{

AlineButton::AlineButton (const juce::String& name)
    : juce::Button (name), look (std::make_unique<BtnLookAndFeel>())
{
    setLookAndFeel (look.get());
    setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    setColour (juce::TextButton::buttonOnColourId, juce::Colours::black);
}

AlineButton::~AlineButton()
{
    // The look may only go once no component refers to it.
    setLookAndFeel (nullptr);
    look.reset();
}

void AlineButton::setButtonText (const juce::String& newText)
{
    if (getButtonText() == newText)
        repaint();
    else
        juce::Button::setButtonText (newText); // stores and repaints
}

void AlineButton::setAline (const juce::Justification& newJustification)
{
    justification = newJustification;
}

void AlineButton::setFont (const juce::String& newFontName)
{
    fontName = newFontName;
}

void AlineButton::setStyle (const int& newStyle)
{
    style = newStyle;
}

void AlineButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isDown)
{
    const auto colourId = getToggleState() ? juce::TextButton::buttonOnColourId
                                           : juce::TextButton::buttonColourId;
    getLookAndFeel().drawButtonBackground (g, *this, findColour (colourId, false), isMouseOver, isDown);

    const auto fontHeight = juce::jmin (0.8f * (float) getHeight(), 13.0f);
    g.setFont (juce::Font (fontName, fontHeight, style));
    g.setColour (juce::Colour (0xFF101010));
    g.drawFittedText (getButtonText(), 4, 4, getWidth() - 8, getHeight() - 8, justification, 1, 0.7f);
}

} // namespace zeq
