// What the screen draws itself, as elements of the accessibility tree.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace zeq
{

/** The texts and the icon that the screen paints itself (they are not components), given to
    assistive technology as the toolkit's own labels and images are: one static text per text
    block, titled by the block's text and placed where the block is drawn, and the warning icon as
    an image where it is drawn. The elements are children of the screen that draw nothing and take
    neither mouse nor keyboard input, so the screen looks and works as without them.

    Create with the screen, destroy before it; message thread only. */
class ScreenElements
{
public:
    /** One text block as the screen drew it: its text (lines joined by line breaks) and its area
        in the screen's coordinates. */
    struct Block
    {
        juce::String text;
        juce::Rectangle<int> area;
    };

    /** Adds the (as yet hidden) elements to screen. */
    explicit ScreenElements (juce::Component& screen);

    /** Takes the elements off the screen. */
    ~ScreenElements();

    /** The screen now shows these blocks, and the icon in iconArea when there is one: the elements
        follow, and the ones not needed hide. */
    void show (const std::vector<Block>& blocks, std::optional<juce::Rectangle<int>> iconArea);

private:
    class Element;

    juce::Component& screen;
    std::vector<std::unique_ptr<Element>> texts;
    std::unique_ptr<Element> icon;

    JUCE_DECLARE_NON_COPYABLE (ScreenElements)
};

} // namespace zeq
