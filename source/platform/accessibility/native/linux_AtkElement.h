// Linux: one ATK object per element of the accessibility tree.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atk/atk.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zeq::platform::atk
{

/** The ATK interfaces an element's object implements beside AtkObject and AtkComponent. */
enum Interface : unsigned
{
    actionInterface = 1u << 0,     ///< AtkAction: the element's actions (a button's click)
    valueInterface = 1u << 1,      ///< AtkValue: a ranged value (the progress bar)
    textInterface = 1u << 2,       ///< AtkText: the element's text (a label)
    selectionInterface = 1u << 3,  ///< AtkSelection: one chosen item (the combo box)
    windowInterface = 1u << 4      ///< AtkWindow: a top-level window's signals
};

/** A state set as bits: bit n stands for the AtkStateType n. */
using StateBits = std::uint64_t;

/** The bit of one AtkStateType. */
constexpr StateBits bit (AtkStateType state) { return StateBits { 1 } << static_cast<unsigned> (state); }

/** One element of the tree as an ATK object: what the object answers is asked of this element.

    The object is made with the element, with the interfaces the element chose, and holds a pointer
    back to it; when the element goes the object stays as long as ATK holds references to it, but
    answers nothing and says it is defunct. The element's children and parent are the ones the
    tree last showed (children, parent), so that what a client reads agrees with the events the
    tree sent; everything else is read live. Message thread only. */
class Element
{
public:
    /** Makes the element's object with these interfaces (Interface bits). */
    explicit Element (unsigned interfaces);

    /** Detaches the object (it answers as defunct from now on) and drops this element's
        reference to it. */
    virtual ~Element();

    /** The element's object; valid as long as the element. */
    AtkObject* object() const noexcept { return atkObject; }

    //==============================================================================
    // What the element is, read live.

    virtual AtkRole role() const = 0;
    virtual juce::String name() const = 0;
    virtual juce::String description() const { return {}; }
    virtual StateBits states() const = 0;

    /** The element's children now (elements are made as needed); the tree compares them with the
        ones it showed. */
    virtual std::vector<Element*> currentChildren() { return {}; }

    /** Where the element is on the screen, in the screen's pixels. */
    virtual juce::Rectangle<int> screenBounds() const { return {}; }
    virtual AtkLayer layer() const { return ATK_LAYER_WIDGET; }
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
    bool shown = false;            ///< the tree has shown it (its snapshot above is set)

    /** Strings handed to ATK, which keeps no copy: valid until the next call for the same. */
    std::string nameText, descriptionText;
    std::vector<std::string> actionTexts;

private:
    AtkObject* atkObject = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Element)
};

} // namespace zeq::platform::atk
