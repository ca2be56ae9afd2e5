#include "AlineButton.h"

#include "CustomLookAndFeel.h"

#include <utility>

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

void AlineButton::changeRole()
{
    pressGuard.roleChanged (juce::Time::getMillisecondCounter(),
                            juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey));
}

void AlineButton::mouseDown (const juce::MouseEvent& e)
{
    // A press the button never sees going down can never become a click.
    ignoringPress = ! pressGuard.acceptsMousePress (juce::Time::getMillisecondCounter());
    if (! ignoringPress)
        juce::Button::mouseDown (e);
}

void AlineButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! ignoringPress)
        juce::Button::mouseDrag (e);
}

void AlineButton::mouseUp (const juce::MouseEvent& e)
{
    if (std::exchange (ignoringPress, false))
        return;
    juce::Button::mouseUp (e);
}

bool AlineButton::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::returnKey)
        && ! pressGuard.acceptsKeyPress (juce::Time::getMillisecondCounter()))
        return true; // taken, and dropped
    return juce::Button::keyPressed (key);
}

bool AlineButton::keyStateChanged (bool keyIsDown)
{
    if (! juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey))
        pressGuard.keysReleased();
    return juce::Button::keyStateChanged (keyIsDown);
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
