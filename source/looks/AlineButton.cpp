#include "AlineButton.h"

#include "CustomLookAndFeel.h"

#include <utility>

namespace zeq
{
namespace
{
/** The keys that press a focused button: Return, and Space as on every desktop's push buttons. */
bool pressesButton (const juce::KeyPress& key)
{
    return key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey);
}

/** Whether a key that presses a button is held down now. */
bool pressKeyHeld()
{
    return juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::returnKey)
           || juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey);
}
/** The button to assistive technology: a push button titled by its caption (as the toolkit's
    buttons are), whose press is a user's press. */
class AlineButtonAccessibility : public juce::AccessibilityHandler
{
public:
    explicit AlineButtonAccessibility (AlineButton& buttonIn)
        : juce::AccessibilityHandler (buttonIn, juce::AccessibilityRole::button,
                                      juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                              [&buttonIn] { buttonIn.pressAsUser(); })),
          button (buttonIn)
    {
    }

    juce::String getTitle() const override
    {
        const auto title = juce::AccessibilityHandler::getTitle();
        return title.isEmpty() ? button.getButtonText() : title;
    }

    juce::String getHelp() const override { return button.getTooltip(); }

private:
    AlineButton& button;
};
} // namespace

const juce::Colour AlineButton::focusRingColour (0xFF1A5FB4);

AlineButton::AlineButton (const juce::String& name)
    : juce::Button (name),
      look (std::make_unique<BtnLookAndFeel>())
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
    pressGuard.roleChanged (juce::Time::getMillisecondCounter(), pressKeyHeld());
}

void AlineButton::setFocusRingShown (bool shown)
{
    if (focusRingShown == shown)
        return;
    focusRingShown = shown;
    repaint();
}

bool AlineButton::pressAsUser()
{
    if (! isEnabled() || ! isShowing() || ! pressGuard.acceptsMousePress (juce::Time::getMillisecondCounter()))
        return false;
    // At once, as a mouse click ends: the screen that follows is up before the next press comes
    // (a posted click would let a second press be judged against the old screen).
    internalClickCallback (juce::ModifierKeys::currentModifiers);
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> AlineButton::createAccessibilityHandler()
{
    return std::make_unique<AlineButtonAccessibility> (*this);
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
    if (! pressesButton (key) || ! isEnabled())
        return juce::Button::keyPressed (key);
    if (pressGuard.acceptsKeyPress (juce::Time::getMillisecondCounter()))
        triggerClick();
    return true; // taken, and dropped when refused
}

bool AlineButton::keyStateChanged (bool keyIsDown)
{
    if (! pressKeyHeld())
        pressGuard.keysReleased();
    return juce::Button::keyStateChanged (keyIsDown);
}

void AlineButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isDown)
{
    const auto colourId = getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId;
    getLookAndFeel().drawButtonBackground (g, *this, findColour (colourId, false), isMouseOver, isDown);

    if (focusRingShown && hasKeyboardFocus (false))
    {
        // A 2-pixel line on whole pixels (2 to 4 in from each edge), inside the outline.
        const auto ring = getLocalBounds().toFloat().reduced (3.0f);
        g.setColour (focusRingColour);
        g.drawRoundedRectangle (ring, ring.getHeight() * 0.5f, 2.0f);
    }

    const auto fontHeight = juce::jmin (0.8f * (float)getHeight(), 13.0f);
    g.setFont (juce::Font (fontName, fontHeight, style));
    g.setColour (juce::Colour (0xFF101010));
    g.drawFittedText (getButtonText(), 4, 4, getWidth() - 8, getHeight() - 8, justification, 1, 0.7f);
}

} // namespace zeq
