// Linux: the toolkit's accessibility tree, kept current and served by the accessibility module.
#pragma once

#include "linux_AccessibleElement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <set>
#include <utility>

namespace zeq::platform::accessible
{

/** The application's windows as elements with objects in the accessibility module: an application
    element (the root that ATK's atk_get_root answers) whose children are the toolkit's windows, each with the elements
   of its AccessibilityHandler below it (a combo box with the list of its items), and a notification that carries
   announcements.

    The toolkit tells no one when its tree changes, so the tree is compared with what it showed
    whenever something may have changed (the keyboard focus moved, a component went, showed or hid,
    an announcement came) and, while a client listens, twice a second; each difference is sent as
    the ATK signal a toolkit sends for it (through the module) (children added and removed, a name, description, value
    or state changed, the focus, a window activated). Clients read the tree's children and parents as last
    shown, so that what they read agrees with the signals they got.

    At most one tree lives at a time; message thread only. */
class Tree : private juce::FocusChangeListener,
             private juce::ComponentListener,
             private juce::Timer,
             private juce::AsyncUpdater
{
public:
    /** Builds the tree of the windows open now, its objects made by module (which must outlive
        the tree); applicationName names the root. */
    Tree (const ZeqModule& module, const juce::String& applicationName);

    /** Every element goes (its object answers as defunct from then on). */
    ~Tree() override;

    /** The tree alive now, or null. */
    static Tree* current();

    /** The application's object: the root of the tree. */
    ZeqAccessible* rootObject() const;

    /** Shows text as a new notification in the window that has the focus (or the first window),
        after the tree has caught up with the screen that brought it. */
    void announce (const juce::String& text);

    /** Compares the whole tree with what it showed and sends the differences. */
    void refresh();

    /** Someone started listening to ATK's signals (at-spi2-atk does when its first client comes):
        the focus and the active window are sent again, since what was sent before reached no
        one (a client that read the tree before would keep an old focus), and the tree is compared
        twice a second from now on. */
    void listenersAdded();

    /** No one listens any more: the tree is compared only when something may have changed. */
    void listenersGone();

    //==============================================================================
    // For the elements: their children, made as needed.

    /** The element of a component with an accessibility handler; null when it has none. */
    Element* elementFor (juce::Component& component);

    /** The list of a combo box's items, and one of its items. */
    Element* listOf (juce::ComboBox& box);
    Element* itemOf (juce::ComboBox& box, int index);

    /** The top-level windows with an accessibility handler, showing now. */
    std::vector<Element*> windows();

    /** The notification, when it belongs to this window; else null. */
    Element* notificationOf (const juce::Component& window);

private:
    class Root;
    class ComponentElement;
    class ListElement;
    class ItemElement;
    class Notification;

    void globalFocusChanged (juce::Component*) override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentChildrenChanged (juce::Component&) override;
    void componentEnablementChanged (juce::Component&) override;
    void componentNameChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void timerCallback() override;
    void handleAsyncUpdate() override;

    /** Brings an element's children, and theirs, up to date, sending what changed. */
    void refreshChildren (Element& element, std::set<Element*>& reached);
    /** Sends what changed of the element's name, description, states and value. */
    void refreshProperties (Element& element);
    /** Takes a new element and everything below it as shown, sending nothing. */
    void introduce (Element& element, Element& parent, std::set<Element*>& reached);
    /** The element with the focus now, or null. */
    Element* focusedElement() const;
    /** Sends the move of the focus, when it moved. */
    void refreshFocus();
    /** Drops the elements the last refresh did not reach. */
    void dropUnreached (const std::set<Element*>& reached);

    const ZeqModule& module;
    std::unique_ptr<Root> root;
    std::map<juce::Component*, std::unique_ptr<ComponentElement>> components;
    std::map<std::pair<juce::Component*, int>, std::unique_ptr<Element>> comboParts; ///< index -1: the list
    std::vector<std::unique_ptr<Element>> leaving; ///< elements whose component went, until the next refresh
    std::unique_ptr<Notification> notification;
    Element* focused = nullptr;
    juce::String pendingAnnouncement;
    bool announcementPending = false;
    bool focusToResend = false;
    bool refreshing = false;

    JUCE_DECLARE_NON_COPYABLE (Tree)
};

} // namespace zeq::platform::accessible
