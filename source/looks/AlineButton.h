// A push button that draws its own caption (face, style and justification of its own choosing)
// over a pill-shaped background drawn by its own BtnLookAndFeel.
#pragma once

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

protected:
    /** Draws the background through the button's current look, then the caption: height
        min(0.8 × button height, 13), fitted on one line into the bounds inset by 4 pixels,
        squeezed horizontally down to 70 % before it is cut. */
    void paintButton (juce::Graphics& g, bool isMouseOver, bool isDown) override;

private:
    std::unique_ptr<BtnLookAndFeel> look;
    juce::Justification justification { juce::Justification::centred };
    juce::String fontName { juce::Font::getDefaultSansSerifFontName() };
    int style = juce::Font::plain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlineButton)
};

} // namespace zeq
