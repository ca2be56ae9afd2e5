/*
 * Keeps a set of child components that draw nothing in step with what the screen paints, so that
 * assistive technology finds each text and the icon in its place. The show method matches text
 * elements to blocks by index, and each element's accessibility handler reports the role the
 * element was made with.
 */
#include "ScreenElements.h"

namespace zeq
{

/** An element that only stands for what the screen draws: a role, a title and a place. */
class ScreenElements::Element : public juce::Component
{
public:
    explicit Element (juce::AccessibilityRole roleIn)
        : role (roleIn)
    {
        setInterceptsMouseClicks (false, false);
        setWantsKeyboardFocus (false);
        setPaintingIsUnclipped (true);
    }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, role);
    }

    juce::AccessibilityRole role;
};

ScreenElements::ScreenElements (juce::Component& screenIn)
    : screen (screenIn),
      icon (std::make_unique<Element> (juce::AccessibilityRole::image))
{
    screen.addChildComponent (*icon);
}

ScreenElements::~ScreenElements()
{
    for (auto& text : texts)
        screen.removeChildComponent (text.get());
    screen.removeChildComponent (icon.get());
}

void ScreenElements::show (const std::vector<Block>& blocks, std::optional<juce::Rectangle<int>> iconArea)
{
    // The list only grows: after three blocks and then two, the third element stays, hidden, for a
    // later call. New elements start hidden until the loop below has given them title and place.
    while (texts.size() < blocks.size())
    {
        texts.push_back (std::make_unique<Element> (juce::AccessibilityRole::staticText));
        screen.addChildComponent (*texts.back());
    }

    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        auto& text = *texts[i];
        const bool shown = i < blocks.size();
        if (shown)
        {
            text.setTitle (blocks[i].text);
            text.setBounds (blocks[i].area);
        }
        text.setVisible (shown);
    }

    if (iconArea)
        icon->setBounds (*iconArea);
    icon->setVisible (iconArea.has_value());
}

} // namespace zeq
