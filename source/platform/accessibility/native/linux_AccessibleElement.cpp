/*
 * Answers the module's questions about an element through a table of plain functions. Constructing
 * an Element makes its object in the module and passes the Element's own address as the handle,
 * which comes back with each call and is cast to the Element again. Questions about parent and
 * children read shownParent and shownChildren, while the others call the element's methods afresh.
 * Strings are copied into stores inside the element, so the returned pointers outlive the call.
 */
#include "linux_AccessibleElement.h"

namespace zeq::platform::accessible
{
namespace
{
// The handle was made by casting an Element pointer, so it must be cast back to exactly that type;
// null is not checked.
Element& elementOf (ZeqElement* handle)
{
    return *reinterpret_cast<Element*> (handle);
}

/** A string the module keeps only until the next call, held by the element. */
const char* kept (std::string& store, const juce::String& value)
{
    store = value.toStdString();
    return store.c_str();
}

ZeqAccessible* objectOf (Element* element)
{
    return element != nullptr ? element->object() : nullptr;
}

// Entries match ZeqElementCalls's fields by position. Several share a signature, so swapping name
// and description, for example, would compile and give wrong answers.
const ZeqElementCalls calls {
    [] (ZeqElement* e) -> int { return elementOf (e).role(); },
    [] (ZeqElement* e) {
        auto& element = elementOf (e);
        return kept (element.nameText, element.name());
    },
    [] (ZeqElement* e) {
        auto& element = elementOf (e);
        return kept (element.descriptionText, element.description());
    },
    [] (ZeqElement* e) -> std::uint64_t { return elementOf (e).states(); },
    [] (ZeqElement* e) { return static_cast<int> (elementOf (e).shownChildren.size()); },
    [] (ZeqElement* e, int index) -> ZeqAccessible* {
        const auto& children = elementOf (e).shownChildren;
        return index >= 0 && static_cast<std::size_t> (index) < children.size()
                   ? objectOf (children[static_cast<std::size_t> (index)])
                   : nullptr;
    },
    [] (ZeqElement* e) { return objectOf (elementOf (e).shownParent); },
    [] (ZeqElement* e) {
        auto& element = elementOf (e);
        if (element.shownParent == nullptr)
            return -1;
        // The index is searched in the parent's shown list, so it agrees with what the child call
        // returns; a parent that does not list the element gives -1.
        const auto& siblings = element.shownParent->shownChildren;
        for (std::size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i] == &element)
                return static_cast<int> (i);
        return -1;
    },
    [] (ZeqElement* e) {
        const auto bounds = elementOf (e).screenBounds();
        return ZeqBounds { bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() };
    },
    [] (ZeqElement* e) -> int { return elementOf (e).layer(); },
    [] (ZeqElement* e) { return elementOf (e).grabFocus() ? 1 : 0; },
    [] (ZeqElement* e) { return static_cast<int> (elementOf (e).actionNames().size()); },
    [] (ZeqElement* e, int index) -> const char* {
        auto& element = elementOf (e);
        const auto names = element.actionNames();
        if (index < 0 || static_cast<std::size_t> (index) >= names.size())
            return nullptr;
        // One slot per action: with two names, index 1 fills the second slot, and index 2 has
        // already returned null.
        element.actionTexts.resize (names.size());
        return kept (element.actionTexts[static_cast<std::size_t> (index)], names[static_cast<std::size_t> (index)]);
    },
    [] (ZeqElement* e, int index) { return elementOf (e).doAction (index) ? 1 : 0; },
    [] (ZeqElement* e) {
        const auto& element = elementOf (e);
        return ZeqValue { element.currentValue(), element.minimumValue(), element.maximumValue(),
                          element.valueIncrement() };
    },
    [] (ZeqElement* e) {
        auto& element = elementOf (e);
        return kept (element.textText, element.text());
    },
    [] (ZeqElement* e) { return elementOf (e).selectedItem(); },
    [] (ZeqElement* e) -> ZeqAccessible* {
        auto& element = elementOf (e);
        const auto items = element.selectableItems();
        const int chosen = element.selectedItem();
        // The chosen index counts among selectableItems, not shownChildren; -1 or an index past
        // the end gives null.
        return chosen >= 0 && static_cast<std::size_t> (chosen) < items.size()
                   ? objectOf (items[static_cast<std::size_t> (chosen)])
                   : nullptr;
    },
    [] (ZeqElement* e, int index) { return elementOf (e).selectItem (index) ? 1 : 0; },
};
} // namespace

// The handle goes out while this constructor still runs, and accessible is not set until create
// returns.
Element::Element (const ZeqModule& moduleIn, unsigned interfaces)
    : objects (moduleIn),
      interfaceBits (interfaces),
      accessible (objects.create (reinterpret_cast<ZeqElement*> (this), interfaces))
{
}

Element::~Element()
{
    // From here the module's object answers as defunct, so a client that still holds it no longer
    // leads to this element.
    objects.release (accessible);
}

// The table is a constant of static lifetime, so a host may keep its address for as long as the
// module is in use.
const ZeqElementCalls& elementCalls()
{
    return calls;
}

} // namespace zeq::platform::accessible
