#include "linux_AccessibleTree.h"

#include <algorithm>

namespace zeq::platform::accessible
{
namespace
{
Tree* liveTree = nullptr;

/** Refreshes this often while someone listens: what the toolkit changes without telling (a
    value, a caption) reaches clients within this time. */
constexpr int refreshIntervalMs = 500;

using Role = juce::AccessibilityRole;

ZeqRole roleOf (Role role, bool topLevel)
{
    switch (role)
    {
        case Role::button: return ZEQ_ROLE_PUSH_BUTTON;
        case Role::toggleButton: return ZEQ_ROLE_TOGGLE_BUTTON;
        case Role::radioButton: return ZEQ_ROLE_RADIO_BUTTON;
        case Role::comboBox: return ZEQ_ROLE_COMBO_BOX;
        case Role::image: return ZEQ_ROLE_ICON;
        case Role::slider: return ZEQ_ROLE_SLIDER;
        case Role::label:
        case Role::staticText: return ZEQ_ROLE_LABEL;
        case Role::editableText: return ZEQ_ROLE_ENTRY;
        case Role::menuItem: return ZEQ_ROLE_MENU_ITEM;
        case Role::menuBar: return ZEQ_ROLE_MENU_BAR;
        case Role::popupMenu: return ZEQ_ROLE_MENU;
        case Role::table: return ZEQ_ROLE_TABLE;
        case Role::tableHeader: return ZEQ_ROLE_TABLE_COLUMN_HEADER;
        case Role::column: return ZEQ_ROLE_TABLE_COLUMN_HEADER;
        case Role::row: return ZEQ_ROLE_TABLE_ROW;
        case Role::cell: return ZEQ_ROLE_TABLE_CELL;
        case Role::hyperlink: return ZEQ_ROLE_LINK;
        case Role::list: return ZEQ_ROLE_LIST;
        case Role::listItem: return ZEQ_ROLE_LIST_ITEM;
        case Role::tree: return ZEQ_ROLE_TREE;
        case Role::treeItem: return ZEQ_ROLE_TREE_ITEM;
        case Role::progressBar: return ZEQ_ROLE_PROGRESS_BAR;
        case Role::group: return ZEQ_ROLE_PANEL;
        case Role::dialogWindow: return ZEQ_ROLE_DIALOG;
        case Role::window: return topLevel ? ZEQ_ROLE_FRAME : ZEQ_ROLE_WINDOW;
        case Role::scrollBar: return ZEQ_ROLE_SCROLL_BAR;
        case Role::tooltip: return ZEQ_ROLE_TOOL_TIP;
        case Role::splashScreen: return ZEQ_ROLE_WINDOW;
        case Role::ignored:
        case Role::unspecified: break;
    }
    return ZEQ_ROLE_UNKNOWN;
}

/** A component's area on the screen in the screen's pixels (the toolkit's are logical). */
juce::Rectangle<int> physicalBounds (const juce::Component& component)
{
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (component.getScreenBounds());
}

/** The toolkit's actions an element offers, in the order clients see them, with their names as
    toolkits name them over AT-SPI. */
std::vector<std::pair<juce::AccessibilityActionType, juce::String>> actionsOf (
    const juce::AccessibilityHandler& handler)
{
    using Type = juce::AccessibilityActionType;
    std::vector<std::pair<Type, juce::String>> actions;
    const auto& available = handler.getActions();
    const bool comboBox = handler.getRole() == Role::comboBox;
    if (available.contains (Type::press))
        actions.emplace_back (Type::press, comboBox ? "press" : "click");
    if (available.contains (Type::toggle))
        actions.emplace_back (Type::toggle, "toggle");
    if (available.contains (Type::showMenu) && ! comboBox) // a combo box's press shows its menu already
        actions.emplace_back (Type::showMenu, "menu");
    return actions;
}

bool hasRangedValue (const juce::AccessibilityHandler& handler)
{
    const auto* value = handler.getValueInterface();
    return value != nullptr && value->getRange().isValid();
}

bool showsText (const juce::AccessibilityHandler& handler)
{
    const auto role = handler.getRole();
    return handler.getTextInterface() != nullptr || role == Role::staticText || role == Role::label;
}

unsigned interfacesOf (juce::Component& component, const juce::AccessibilityHandler& handler)
{
    unsigned interfaces = 0;
    if (! actionsOf (handler).empty())
        interfaces |= ZEQ_INTERFACE_ACTION;
    if (hasRangedValue (handler))
        interfaces |= ZEQ_INTERFACE_VALUE;
    if (showsText (handler))
        interfaces |= ZEQ_INTERFACE_TEXT;
    if (dynamic_cast<juce::ComboBox*> (&component) != nullptr)
        interfaces |= ZEQ_INTERFACE_SELECTION;
    if (component.isOnDesktop())
        interfaces |= ZEQ_INTERFACE_WINDOW;
    return interfaces;
}

constexpr StateBits usable = bit (ZEQ_STATE_ENABLED) | bit (ZEQ_STATE_SENSITIVE);
} // namespace

//==============================================================================
/** The application: its windows are its children. */
class Tree::Root : public Element
{
public:
    Root (Tree& treeIn, juce::String nameIn)
        : Element (treeIn.module, 0),
          tree (treeIn),
          applicationName (std::move (nameIn))
    {
    }

    ZeqRole role() const override { return ZEQ_ROLE_APPLICATION; }
    juce::String name() const override { return applicationName; }
    StateBits states() const override { return 0; }
    std::vector<Element*> currentChildren() override { return tree.windows(); }

private:
    Tree& tree;
    juce::String applicationName;
};

//==============================================================================
/** A component with an accessibility handler, read through the handler. */
class Tree::ComponentElement : public Element
{
public:
    ComponentElement (Tree& treeIn, juce::Component& componentIn, unsigned interfaces)
        : Element (treeIn.module, interfaces),
          tree (treeIn),
          component (&componentIn),
          address (&componentIn)
    {
    }

    juce::Component* getComponent() const { return component.getComponent(); }
    juce::Component* getAddress() const { return address; }

    juce::AccessibilityHandler* handler() const
    {
        return component != nullptr ? component->getAccessibilityHandler() : nullptr;
    }

    ZeqRole role() const override
    {
        auto* h = handler();
        return h != nullptr ? roleOf (h->getRole(), component->isOnDesktop()) : ZEQ_ROLE_INVALID;
    }

    juce::String name() const override
    {
        auto* h = handler();
        return h != nullptr ? h->getTitle() : juce::String();
    }

    juce::String description() const override
    {
        auto* h = handler();
        return h != nullptr ? h->getDescription() : juce::String();
    }

    StateBits states() const override
    {
        auto* h = handler();
        if (h == nullptr)
            return bit (ZEQ_STATE_DEFUNCT);

        const auto state = h->getCurrentState();
        StateBits bits = 0;
        if (component->isEnabled())
            bits |= usable;
        if (component->isVisible())
            bits |= bit (ZEQ_STATE_VISIBLE);
        if (component->isShowing())
            bits |= bit (ZEQ_STATE_SHOWING);
        if (state.isFocusable() && component->getWantsKeyboardFocus())
            bits |= bit (ZEQ_STATE_FOCUSABLE);
        if (h->hasFocus (false))
            bits |= bit (ZEQ_STATE_FOCUSED);
        if (state.isCheckable())
            bits |= bit (ZEQ_STATE_CHECKABLE);
        if (state.isChecked())
            bits |= bit (ZEQ_STATE_CHECKED);
        if (state.isExpandable())
            bits |= bit (ZEQ_STATE_EXPANDABLE);
        if (state.isExpanded())
            bits |= bit (ZEQ_STATE_EXPANDED);
        if (state.isCollapsed())
            bits |= bit (ZEQ_STATE_COLLAPSED);
        if (state.isSelectable())
            bits |= bit (ZEQ_STATE_SELECTABLE);
        if (state.isSelected())
            bits |= bit (ZEQ_STATE_SELECTED);
        if (state.isMultiSelectable())
            bits |= bit (ZEQ_STATE_MULTISELECTABLE);
        if (h->getTextInterface() != nullptr && h->getTextInterface()->isReadOnly())
            bits |= bit (ZEQ_STATE_READ_ONLY);
        if (h->getRole() == Role::button && isDefaultButton())
            bits |= bit (ZEQ_STATE_DEFAULT);
        if (component->isOnDesktop())
            if (auto* peer = component->getPeer(); peer != nullptr && peer->isFocused())
                bits |= bit (ZEQ_STATE_ACTIVE);
        return bits;
    }

    std::vector<Element*> currentChildren() override
    {
        std::vector<Element*> children;
        auto* h = handler();
        if (h == nullptr)
            return children;
        for (auto* child : h->getChildren())
            if (auto* element = tree.elementFor (child->getComponent()))
                children.push_back (element);
        if (auto* box = dynamic_cast<juce::ComboBox*> (component.getComponent()))
            children.push_back (tree.listOf (*box));
        if (auto* note = tree.notificationOf (*component))
            children.push_back (note);
        return children;
    }

    juce::Rectangle<int> screenBounds() const override
    {
        return component != nullptr ? physicalBounds (*component) : juce::Rectangle<int>();
    }

    ZeqLayer layer() const override
    {
        auto* h = handler();
        if (h != nullptr && h->getRole() == Role::popupMenu)
            return ZEQ_LAYER_POPUP;
        return component != nullptr && component->isOnDesktop() ? ZEQ_LAYER_WINDOW : ZEQ_LAYER_WIDGET;
    }

    bool grabFocus() override
    {
        auto* h = handler();
        if (h == nullptr)
            return false;
        h->grabFocus();
        return true;
    }

    std::vector<juce::String> actionNames() const override
    {
        std::vector<juce::String> names;
        if (auto* h = handler())
            for (const auto& action : actionsOf (*h))
                names.push_back (action.second);
        return names;
    }

    bool doAction (int index) override
    {
        auto* h = handler();
        if (h == nullptr)
            return false;
        const auto actions = actionsOf (*h);
        if (index < 0 || static_cast<std::size_t> (index) >= actions.size())
            return false;
        // The control's own action: a press goes the way its user's press goes (the updater's
        // buttons judge it as a mouse press).
        return h->getActions().invoke (actions[static_cast<std::size_t> (index)].first);
    }

    double currentValue() const override
    {
        return withValue ([] (auto& v) { return v.getCurrentValue(); });
    }
    double minimumValue() const override
    {
        return withValue ([] (auto& v) { return v.getRange().getMinimumValue(); });
    }
    double maximumValue() const override
    {
        return withValue ([] (auto& v) { return v.getRange().getMaximumValue(); });
    }
    double valueIncrement() const override
    {
        return withValue ([] (auto& v) { return v.getRange().getInterval(); });
    }

    juce::String text() const override
    {
        auto* h = handler();
        if (h == nullptr)
            return {};
        if (auto* text = h->getTextInterface())
            return text->getText ({ 0, text->getTotalNumCharacters() });
        return h->getTitle();
    }

    std::vector<Element*> selectableItems() override
    {
        std::vector<Element*> items;
        if (auto* box = dynamic_cast<juce::ComboBox*> (component.getComponent()))
            for (int i = 0; i < box->getNumItems(); ++i)
                items.push_back (tree.itemOf (*box, i));
        return items;
    }

    int selectedItem() const override
    {
        auto* box = dynamic_cast<juce::ComboBox*> (component.getComponent());
        return box != nullptr ? box->getSelectedItemIndex() : -1;
    }

    bool selectItem (int index) override
    {
        auto* box = dynamic_cast<juce::ComboBox*> (component.getComponent());
        if (box == nullptr || ! box->isEnabled() || index < 0 || index >= box->getNumItems())
            return false;
        // As a choice in the box's menu: its listener hears it at once.
        box->setSelectedItemIndex (index, juce::sendNotificationSync);
        return true;
    }

private:
    template <typename Read>
    double withValue (Read read) const
    {
        auto* h = handler();
        auto* value = h != nullptr ? h->getValueInterface() : nullptr;
        return value != nullptr ? read (*value) : 0.0;
    }

    /** The button that takes the keyboard focus by default where it is (the first in its
        container's focus order): the default button of its screen. */
    bool isDefaultButton() const
    {
        auto* container = component->findKeyboardFocusContainer();
        return container != nullptr
               && juce::KeyboardFocusTraverser().getDefaultComponent (container) == component.getComponent();
    }

    Tree& tree;
    juce::Component::SafePointer<juce::Component> component;
    juce::Component* address; ///< where the component was, to find this element once it went
};

//==============================================================================
/** The list of a combo box's items, as GTK shows a combo box's menu. */
class Tree::ListElement : public Element
{
public:
    ListElement (Tree& treeIn, juce::ComboBox& boxIn)
        : Element (treeIn.module, 0),
          tree (treeIn),
          box (&boxIn)
    {
    }

    ZeqRole role() const override { return ZEQ_ROLE_MENU; }
    juce::String name() const override { return {}; }

    StateBits states() const override
    {
        if (box == nullptr)
            return bit (ZEQ_STATE_DEFUNCT);
        StateBits bits = bit (ZEQ_STATE_VISIBLE);
        if (box->isEnabled())
            bits |= usable;
        if (box->isPopupActive())
            bits |= bit (ZEQ_STATE_SHOWING);
        return bits;
    }

    std::vector<Element*> currentChildren() override
    {
        std::vector<Element*> items;
        if (box != nullptr)
            for (int i = 0; i < box->getNumItems(); ++i)
                items.push_back (tree.itemOf (*box, i));
        return items;
    }

    juce::Rectangle<int> screenBounds() const override
    {
        return box != nullptr ? physicalBounds (*box) : juce::Rectangle<int>();
    }

private:
    Tree& tree;
    juce::Component::SafePointer<juce::ComboBox> box;
};

/** One item of a combo box's list: clicking it chooses it. */
class Tree::ItemElement : public Element
{
public:
    ItemElement (const ZeqModule& module, juce::ComboBox& boxIn, int indexIn)
        : Element (module, ZEQ_INTERFACE_ACTION),
          box (&boxIn),
          index (indexIn)
    {
    }

    ZeqRole role() const override { return ZEQ_ROLE_MENU_ITEM; }
    juce::String name() const override { return box != nullptr ? box->getItemText (index) : juce::String(); }

    StateBits states() const override
    {
        if (box == nullptr || index >= box->getNumItems())
            return bit (ZEQ_STATE_DEFUNCT);
        StateBits bits = bit (ZEQ_STATE_VISIBLE) | bit (ZEQ_STATE_SELECTABLE);
        if (box->isEnabled() && box->isItemEnabled (box->getItemId (index)))
            bits |= usable;
        if (box->getSelectedItemIndex() == index)
            bits |= bit (ZEQ_STATE_SELECTED);
        if (box->isPopupActive())
            bits |= bit (ZEQ_STATE_SHOWING);
        return bits;
    }

    juce::Rectangle<int> screenBounds() const override
    {
        return box != nullptr ? physicalBounds (*box) : juce::Rectangle<int>();
    }

    std::vector<juce::String> actionNames() const override { return { "click" }; }

    bool doAction (int action) override
    {
        if (action != 0 || box == nullptr || ! box->isEnabled() || index >= box->getNumItems())
            return false;
        box->setSelectedItemIndex (index, juce::sendNotificationSync);
        return true;
    }

private:
    juce::Component::SafePointer<juce::ComboBox> box;
    int index;
};

//==============================================================================
/** What the application announces: a notification in a window, which screen readers speak when
    it shows. It shows from its first announcement on and hides for a moment before each next. */
class Tree::Notification : public Element
{
public:
    explicit Notification (const ZeqModule& module)
        : Element (module, ZEQ_INTERFACE_TEXT)
    {
    }

    ZeqRole role() const override { return ZEQ_ROLE_NOTIFICATION; }
    juce::String name() const override { return message; }
    juce::String text() const override { return message; }

    StateBits states() const override
    {
        return visible ? bit (ZEQ_STATE_VISIBLE) | bit (ZEQ_STATE_SHOWING) | usable : usable;
    }

    juce::Rectangle<int> screenBounds() const override
    {
        return window != nullptr ? physicalBounds (*window) : juce::Rectangle<int>();
    }

    juce::Component::SafePointer<juce::Component> window; ///< where it shows; null before the first
    juce::String message;
    bool visible = false;
};

//==============================================================================
Tree::Tree (const ZeqModule& moduleIn, const juce::String& applicationName)
    : module (moduleIn),
      root (std::make_unique<Root> (*this, applicationName)),
      notification (std::make_unique<Notification> (module))
{
    jassert (liveTree == nullptr);
    liveTree = this;
    juce::Desktop::getInstance().addFocusChangeListener (this);
    refresh();
}

Tree::~Tree()
{
    stopTimer();
    cancelPendingUpdate();
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    for (auto& [address, element] : components)
        if (auto* component = element->getComponent())
            component->removeComponentListener (this);
    components.clear();
    comboParts.clear();
    leaving.clear();
    notification.reset();
    root.reset();
    liveTree = nullptr;
}

Tree* Tree::current()
{
    return liveTree;
}

ZeqAccessible* Tree::rootObject() const
{
    return root->object();
}

void Tree::announce (const juce::String& text)
{
    pendingAnnouncement = text;
    announcementPending = true;
    triggerAsyncUpdate();
}

void Tree::listenersAdded()
{
    focusToResend = true;
    triggerAsyncUpdate();
    startTimer (refreshIntervalMs);
}

void Tree::listenersGone()
{
    stopTimer();
}

void Tree::handleAsyncUpdate()
{
    refresh();
    if (std::exchange (focusToResend, false))
    {
        for (auto* window : root->shownChildren)
            if ((window->shownStates & bit (ZEQ_STATE_ACTIVE)) != 0
                && (window->interfaces() & ZEQ_INTERFACE_WINDOW) != 0)
            {
                module.stateChanged (window->object(), ZEQ_STATE_ACTIVE, 1);
                module.windowEvent (window->object(), ZEQ_WINDOW_ACTIVATE);
            }
        if (focused != nullptr)
            module.stateChanged (focused->object(), ZEQ_STATE_FOCUSED, 1);
    }
    if (! std::exchange (announcementPending, false))
        return;

    // The notification hides, takes the new text and shows again, each step sent as it would
    // be for any element, so that a client reads the new text when it hears the notification show.
    auto* focusedComponent = juce::Component::getCurrentlyFocusedComponent();
    juce::Component* window = focusedComponent != nullptr ? focusedComponent->getTopLevelComponent() : nullptr;
    if (window == nullptr)
        for (auto* element : windows())
            if (auto* component = static_cast<ComponentElement*> (element)->getComponent())
            {
                window = component;
                break;
            }
    if (window == nullptr)
        return;

    notification->visible = false;
    refresh();
    notification->window = window;
    notification->message = pendingAnnouncement;
    refresh();
    notification->visible = true;
    refresh();
}

void Tree::timerCallback()
{
    refresh();
}
void Tree::globalFocusChanged (juce::Component*)
{
    triggerAsyncUpdate();
}
void Tree::componentVisibilityChanged (juce::Component&)
{
    triggerAsyncUpdate();
}
void Tree::componentChildrenChanged (juce::Component&)
{
    triggerAsyncUpdate();
}
void Tree::componentEnablementChanged (juce::Component&)
{
    triggerAsyncUpdate();
}
void Tree::componentNameChanged (juce::Component&)
{
    triggerAsyncUpdate();
}

void Tree::componentBeingDeleted (juce::Component& component)
{
    // Its element stays (defunct) until the next refresh has told its parent; a new component at
    // the same address gets an element of its own.
    component.removeComponentListener (this);
    if (auto found = components.find (&component); found != components.end())
    {
        leaving.push_back (std::move (found->second));
        components.erase (found);
    }
    for (auto it = comboParts.begin(); it != comboParts.end();)
        if (it->first.first == &component)
        {
            leaving.push_back (std::move (it->second));
            it = comboParts.erase (it);
        }
        else
            ++it;
    triggerAsyncUpdate();
}

//==============================================================================
Element* Tree::elementFor (juce::Component& component)
{
    if (auto found = components.find (&component); found != components.end())
        return found->second.get();

    auto* handler = component.getAccessibilityHandler();
    if (handler == nullptr)
        return nullptr;
    auto element = std::make_unique<ComponentElement> (*this, component, interfacesOf (component, *handler));
    component.addComponentListener (this);
    return components.emplace (&component, std::move (element)).first->second.get();
}

Element* Tree::listOf (juce::ComboBox& box)
{
    auto& slot = comboParts[{ &box, -1 }];
    if (slot == nullptr)
        slot = std::make_unique<ListElement> (*this, box);
    return slot.get();
}

Element* Tree::itemOf (juce::ComboBox& box, int index)
{
    auto& slot = comboParts[{ &box, index }];
    if (slot == nullptr)
        slot = std::make_unique<ItemElement> (module, box, index);
    return slot.get();
}

std::vector<Element*> Tree::windows()
{
    std::vector<Element*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isVisible())
            if (auto* element = elementFor (*window))
                found.push_back (element);
    return found;
}

Element* Tree::notificationOf (const juce::Component& window)
{
    return notification->window.getComponent() == &window ? notification.get() : nullptr;
}

//==============================================================================
void Tree::refresh()
{
    if (std::exchange (refreshing, true))
        return;

    std::set<Element*> reached { root.get() };
    if (! root->shown)
    {
        root->shown = true;
        root->shownName = root->name();
    }
    refreshChildren (*root, reached);
    refreshFocus();
    dropUnreached (reached);
    refreshing = false;
}

void Tree::refreshChildren (Element& element, std::set<Element*>& reached)
{
    const auto now = element.currentChildren();
    auto& shown = element.shownChildren;

    // Children that went, from the last, so that each index is the one the client holds.
    for (int i = static_cast<int> (shown.size()) - 1; i >= 0; --i)
    {
        auto* child = shown[static_cast<std::size_t> (i)];
        if (std::find (now.begin(), now.end(), child) != now.end())
            continue;
        if (&element == root.get() && (child->interfaces() & ZEQ_INTERFACE_WINDOW) != 0)
            module.windowEvent (child->object(), ZEQ_WINDOW_DESTROY);
        shown.erase (shown.begin() + i);
        child->shownParent = nullptr;
        module.childrenChanged (element.object(), 0, i, child->object());
    }

    // Children that stay are brought up to date; new ones are taken in whole before the client
    // hears of them, so that it finds their subtree when it asks.
    std::vector<std::pair<int, Element*>> added;
    for (std::size_t i = 0; i < now.size(); ++i)
    {
        auto* child = now[i];
        if (std::find (shown.begin(), shown.end(), child) != shown.end())
        {
            reached.insert (child);
            refreshProperties (*child);
            refreshChildren (*child, reached);
        }
        else
        {
            introduce (*child, element, reached);
            added.emplace_back (static_cast<int> (i), child);
        }
    }

    shown = now;
    for (const auto& [index, child] : added)
    {
        module.childrenChanged (element.object(), 1, index, child->object());
        if (&element == root.get() && (child->interfaces() & ZEQ_INTERFACE_WINDOW) != 0)
            module.windowEvent (child->object(), ZEQ_WINDOW_CREATE);
    }
}

void Tree::introduce (Element& element, Element& parent, std::set<Element*>& reached)
{
    reached.insert (&element);
    element.shownParent = &parent;
    element.shownName = element.name();
    element.shownDescription = element.description();
    element.shownStates = element.states() & ~bit (ZEQ_STATE_FOCUSED);
    element.shownValue = element.currentValue();
    element.shown = true;
    element.shownChildren = element.currentChildren();
    for (auto* child : element.shownChildren)
        introduce (*child, element, reached);
}

void Tree::refreshProperties (Element& element)
{
    if (const auto name = element.name(); name != element.shownName)
    {
        element.shownName = name;
        module.propertyChanged (element.object(), ZEQ_PROPERTY_NAME);
    }
    if (const auto description = element.description(); description != element.shownDescription)
    {
        element.shownDescription = description;
        module.propertyChanged (element.object(), ZEQ_PROPERTY_DESCRIPTION);
    }

    // The focus is sent on its own, once the whole tree is current (refreshFocus).
    const auto states = element.states() & ~bit (ZEQ_STATE_FOCUSED);
    const auto changed = states ^ element.shownStates;
    element.shownStates = states;
    for (int state = 0; state < ZEQ_STATE_COUNT && state < 64; ++state)
        if ((changed & bit (static_cast<ZeqState> (state))) != 0)
        {
            const bool on = (states & bit (static_cast<ZeqState> (state))) != 0;
            module.stateChanged (element.object(), state, on ? 1 : 0);
            if (state == ZEQ_STATE_ACTIVE && (element.interfaces() & ZEQ_INTERFACE_WINDOW) != 0)
                module.windowEvent (element.object(), on ? ZEQ_WINDOW_ACTIVATE : ZEQ_WINDOW_DEACTIVATE);
        }

    if ((element.interfaces() & ZEQ_INTERFACE_VALUE) != 0)
        if (const auto value = element.currentValue(); value != element.shownValue)
        {
            element.shownValue = value;
            module.propertyChanged (element.object(), ZEQ_PROPERTY_VALUE);
        }
}

Element* Tree::focusedElement() const
{
    for (const auto& [address, element] : components)
        if (auto* handler = element->handler(); handler != nullptr && handler->hasFocus (false) && element->shown)
            return element.get();
    return nullptr;
}

void Tree::refreshFocus()
{
    auto* now = focusedElement();
    if (now == focused)
        return;
    if (focused != nullptr && focused->shownParent != nullptr)
        module.stateChanged (focused->object(), ZEQ_STATE_FOCUSED, 0);
    focused = now;
    if (focused != nullptr)
        module.stateChanged (focused->object(), ZEQ_STATE_FOCUSED, 1);
}

void Tree::dropUnreached (const std::set<Element*>& reached)
{
    auto unreached = [&reached] (Element& element) {
        if (reached.count (&element) != 0)
            return false;
        element.shown = false;
        element.shownParent = nullptr;
        element.shownChildren.clear();
        return true;
    };

    if (focused != nullptr && reached.count (focused) == 0)
        focused = nullptr;

    // Elements of components that went are told defunct, then let go.
    for (auto& element : leaving)
        module.stateChanged (element->object(), ZEQ_STATE_DEFUNCT, 1);
    leaving.clear();

    // Elements out of the tree (hidden) are kept for when they show again, as are their objects.
    for (auto& [address, element] : components)
        unreached (*element);
    for (auto& [key, element] : comboParts)
        unreached (*element);
    unreached (*notification);
}

} // namespace zeq::platform::accessible
