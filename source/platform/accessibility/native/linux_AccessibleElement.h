// Linux: one element of the program's accessibility tree, served by the accessibility module.
#pragma once

#include "linux_AccessibilityModuleInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zeq::platform::accessible
{

/** A state set as bits: bit n stands for the ZeqState n. */
using StateBits = std::uint64_t;

/** The bit of one state. */
constexpr StateBits bit (ZeqState state)
{
    return StateBits { 1 } << static_cast<unsigned> (state);
}

/** One element of the tree, with its object in the accessibility module: what the object answers
    is asked of this element (through elementCalls()).

    The object is made with the element, with the interfaces the element chose (ZeqInterface bits);
    when the element goes the object stays as long as clients hold references to it, but answers
    nothing and says it is defunct. The element's children and parent are the ones the tree last
    showed (shownChildren, shownParent), so that what a client reads agrees with the signals the
    tree sent; everything else is read live. Message thread only. */
class Element
{
public:
    /** Makes the element's object in module with these interfaces. */
    Element (const ZeqModule& module, unsigned interfaces);

    /** Detaches the object (it answers as defunct from now on) and drops this element's
        reference to it. */
    virtual ~Element();

    /** The element's object; valid as long as the element. */
    ZeqAccessible* object() const noexcept { return accessible; }

    /** The ZeqInterface bits its object implements. */
    unsigned interfaces() const noexcept { return interfaceBits; }

    //==============================================================================
    // What the element is, read live.

    virtual ZeqRole role() const = 0;
    virtual juce::String name() const = 0;
    virtual juce::String description() const { return {}; }
    virtual StateBits states() const = 0;

    /** The element's children now (elements are made as needed); the tree compares them with the
        ones it showed. */
    virtual std::vector<Element*> currentChildren() { return {}; }

    /** Where the element is on the screen, in the screen's pixels. */
    virtual juce::Rectangle<int> screenBounds() const { return {}; }
    virtual ZeqLayer layer() const { return ZEQ_LAYER_WIDGET; }
    virtual bool grabFocus() { return false; }

    /** AtkAction: the names of the actions ("click") and doing one; false when it was refused. */
    virtual std::vector<juce::String> actionNames() const { return {}; }
    virtual bool doAction (int) { return false; }

    /** AtkValue: the value and its range. */
    virtual double currentValue() const { return 0.0; }
    virtual double minimumValue() const { return 0.0; }
    virtual double maximumValue() const { return 0.0; }
    virtual double valueIncrement() const { return 0.0; }

    /** AtkText: the whole text. */
    virtual juce::String text() const { return {}; }

    /** AtkSelection: the element's selectable items, the chosen one (-1 for none) and choosing. */
    virtual std::vector<Element*> selectableItems() { return {}; }
    virtual int selectedItem() const { return -1; }
    virtual bool selectItem (int) { return false; }

    //==============================================================================
    // What the tree showed last: what clients read as the element's place in the tree.

    std::vector<Element*> shownChildren;
    Element* shownParent = nullptr;
    juce::String shownName, shownDescription;
    StateBits shownStates = 0;
    double shownValue = 0.0;
    bool shown = false; ///< the tree has shown it (its snapshot above is set)

    /** Strings handed to the module, which keeps no copy: valid until the next call for the same. */
    std::string nameText, descriptionText, textText;
    std::vector<std::string> actionTexts;

private:
    const ZeqModule& objects; ///< the module that made the object
    unsigned interfaceBits;
    ZeqAccessible* accessible = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Element)
};

/** The module's questions about elements, answered by their virtual functions (the ZeqElement
    handles the module passes are Element pointers). */
const ZeqElementCalls& elementCalls();

} // namespace zeq::platform::accessible
