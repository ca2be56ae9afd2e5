// A push button that draws its own caption (face, style and justification of its own choosing)
// over a pill-shaped background drawn by its own BtnLookAndFeel.
#pragma once

#include "PressGuard.h"

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zeq
{

class BtnLookAndFeel;

/** Push button with a caption in a chosen face, style and justification.

    The button owns a BtnLookAndFeel, installed on itself from construction to destruction. The
    face name, style and justification are only stored by their setters; they show at the next
    repaint, which setButtonText always requests. Colours: the background comes from the button's
    own TextButton::buttonColourId (buttonOnColourId while toggled on), both black by default; the
    caption is always 0xFF101010.

    When its owner gives it a new role (changeRole), presses by the user that are the rest of a
    gesture aimed at the old role do not click it: mouse presses beginning within the double-click
    interval after the change, and key presses (Return or Space) within it or while a Return held
    at the change stays down (see PressGuard). Programmatic clicks (triggerClick) are not affected.
    A press by assistive technology (the accessibility handler's press: an AT-SPI or UI Automation
    click) counts as a mouse click: refused within the interval, taken at once otherwise.

    Return and Space press the button while it has the keyboard focus. Its owner decides whether
    a focus ring shows (setFocusRingShown): once the user has used the keyboard, the focused button
    draws a ring inside its outline; otherwise it looks exactly as without keyboard focus, so a
    mouse user sees no ring (as a browser's :focus-visible).

    Like every component, use it on the message thread only. */
class AlineButton : public juce::Button
{
public:
    /** Builds a button whose caption is its name: centred, face "<Sans-Serif>", plain style. */
    explicit AlineButton (const juce::String& name);

    /** Takes the button's own look off the button, then deletes it. */
    ~AlineButton() override;

    /** Sets the caption and repaints, also when the caption is unchanged, so that a face or style
        stored just before becomes visible. Hides juce::Button::setButtonText, which repaints only
        on a change: call it through an AlineButton. */
    void setButtonText (const juce::String& newText);

    /** Stores the caption's justification inside the inset text area; no repaint. */
    void setAline (const juce::Justification& justification);

    /** Stores the caption's face name; no repaint. */
    void setFont (const juce::String& fontName);

    /** Stores the caption's font style flags (juce::Font::FontStyleFlags); no repaint. */
    void setStyle (const int& styleFlags);

    /** The button now stands for something else (another screen's action): presses begun for the
        old role are not taken as presses of the new one. */
    void changeRole();

    /** Whether the button draws its focus ring while it has the keyboard focus; repaints when
        that changes. */
    void setFocusRingShown (bool shown);

    /** The ring's colour; the ring is a 2-pixel pill line 2 to 4 pixels in from the edges. */
    static const juce::Colour focusRingColour;

    /** Presses the button as a user's click does: through the press guard (as a mouse press),
        and clicked at once, as at a mouse click's release; false when the press was refused or
        the button is disabled or hidden. */
    bool pressAsUser();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;

protected:
    /** Draws the background through the button's current look, the focus ring when it shows and
        the button has the keyboard focus, then the caption: height min(0.8 × button height, 13),
        fitted on one line into the bounds inset by 4 pixels, squeezed horizontally down to 70 %
        before it is cut. */
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isDown) override;

    /** A push button titled by its caption whose press is pressAsUser. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    std::unique_ptr<BtnLookAndFeel> look;
    juce::Justification justification { juce::Justification::centred };
    juce::String fontName { juce::Font::getDefaultSansSerifFontName() };
    int style = juce::Font::plain;
    PressGuard pressGuard { static_cast<std::uint32_t> (juce::MouseEvent::getDoubleClickTimeout()) };
    bool ignoringPress = false; // the mouse press under way began too soon after a role change
    bool focusRingShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlineButton)
};

} // namespace zeq
