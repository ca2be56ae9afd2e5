// The toolkit's accessibility tree as ATK objects: the program's tree with the accessibility
// module's objects (its code linked in, opened with the program's table, as the program opens it),
// read and driven in process as at-spi2-atk reads and drives them (no bus): roles, names, states,
// children, values, the combo box's list and selection, actions, and the signals each change sends
// (children added and removed, a name, a value, the focus, a component that went, an
// announcement's notification). Needs a display.
#include "accessibility/native/linux_AccessibleTree.h"

#include <atk/atk.h>

#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" const ZeqModule* zeq_accessibility_module_v1();

namespace
{
using zeq::harness::pumpPending;
using zeq::harness::pumpUntil;
using zeq::platform::accessible::Tree;

/** What ATK signalled, as at-spi2-atk's emission hooks hear it. */
struct Signal
{
    AtkObject* object;
    std::string what; ///< "children-changed::add", "state-change::focused", "property-change::accessible-name"
    bool on;          ///< for a state change: its new value
};

std::vector<Signal>& heard()
{
    static std::vector<Signal> signals;
    return signals;
}

gboolean hear (GSignalInvocationHint* hint, guint count, const GValue* values, gpointer)
{
    auto* object = ATK_OBJECT (g_value_get_object (&values[0]));
    std::string what = g_signal_name (hint->signal_id);
    if (hint->detail != 0)
        what += std::string ("::") + g_quark_to_string (hint->detail);
    const bool on = count > 2 && G_VALUE_HOLDS_BOOLEAN (&values[2]) && g_value_get_boolean (&values[2]);
    heard().push_back ({ object, what, on });
    return TRUE;
}

bool wasHeard (AtkObject* object, const std::string& what, bool on = true)
{
    for (const auto& signal : heard())
        if (signal.object == object && signal.what == what
            && (signal.what.rfind ("state-change", 0) != 0 || signal.on == on))
            return true;
    return false;
}

std::vector<AtkObject*> childrenOf (AtkObject* object)
{
    std::vector<AtkObject*> children;
    for (int i = 0; i < atk_object_get_n_accessible_children (object); ++i)
    {
        auto* child = atk_object_ref_accessible_child (object, i);
        children.push_back (child);
        g_object_unref (child); // the tree keeps it
    }
    return children;
}

AtkObject* childNamed (AtkObject* parent, const std::string& name)
{
    for (auto* child : childrenOf (parent))
        if (name == atk_object_get_name (child))
            return child;
    return nullptr;
}

AtkObject* childOfRole (AtkObject* parent, AtkRole role)
{
    for (auto* child : childrenOf (parent))
        if (atk_object_get_role (child) == role)
            return child;
    return nullptr;
}

bool hasState (AtkObject* object, AtkStateType state)
{
    auto* set = atk_object_ref_state_set (object);
    const bool has = atk_state_set_contains_state (set, state);
    g_object_unref (set);
    return has;
}

/** A group of controls, as the updater's screen is. */
struct Screen : juce::Component
{
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
    }
};

/** A window with a screen of controls, as the updater's window has. */
class AtkTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const bool hooked = [] {
            g_type_class_unref (g_type_class_ref (ATK_TYPE_OBJECT)); // its signals exist from here on
            for (const char* name : { "children-changed", "state-change", "property-change" })
                g_signal_add_emission_hook (g_signal_lookup (name, ATK_TYPE_OBJECT), 0, hear, nullptr, nullptr);
            return true;
        }();
        (void)hooked;
        heard().clear();

        screen.setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
        for (auto* c : std::initializer_list<juce::Component*> { &one, &two, &label, &box, &bar })
            screen.addAndMakeVisible (c);
        one.setExplicitFocusOrder (1);
        two.setExplicitFocusOrder (2);
        one.onClick = [this] { ++clicks; };
        box.addItem ("First", 1);
        box.addItem ("Second", 2);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setWantsKeyboardFocus (false);
        label.setText ("Two lines\nof text", juce::dontSendNotification);
        one.setBounds (10, 10, 80, 20);
        two.setBounds (100, 10, 80, 20);
        label.setBounds (10, 40, 170, 30);
        box.setBounds (10, 80, 170, 20);
        bar.setBounds (10, 110, 170, 20);
        screen.setSize (200, 140);
        window.setContentNonOwned (&screen, true);
        window.setName ("Test window");
        window.setWantsKeyboardFocus (false); // the focus goes to the screen's controls, as in the updater
        window.setTitle ("Test window");
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return window.isShowing(); }));

        ASSERT_TRUE (module->open (&host));
        tree = std::make_unique<Tree> (*module, "Tests");
        frame = childrenOf (rootObject()).at (0);
        panel = childOfRole (frame, ATK_ROLE_PANEL);
        ASSERT_NE (panel, nullptr);
    }

    void TearDown() override
    {
        tree.reset();
        module->close();
        window.clearContentComponent();
        window.setVisible (false);
        pumpPending();
    }

    juce::ResizableWindow window { "Test window", true };
    Screen screen;
    juce::TextButton one { "One" }, two { "Two" };
    juce::Label label;
    juce::ComboBox box;
    double progress = 0.25;
    juce::ProgressBar bar { progress };
    int clicks = 0;

    AtkObject* rootObject() const { return reinterpret_cast<AtkObject*> (tree->rootObject()); }

    /** The program's side of the module's table: its elements' answers; no main context is run
        (nothing here needs one) and no client listens. */
    const ZeqModule* module = zeq_accessibility_module_v1();
    const ZeqHost host {
        this,
        &zeq::platform::accessible::elementCalls(),
        "JUCE",
        "7",
        [] (void*, const ZeqWatchedDescriptor*, int, int) {},
        [] (void* self) { return static_cast<AtkTreeTest*> (self)->tree->rootObject(); },
        [] (void*, int) {},
    };
    std::unique_ptr<Tree> tree;
    AtkObject* frame = nullptr;
    AtkObject* panel = nullptr;
};

TEST_F (AtkTreeTest, TheWindowIsAnApplicationsFrameWithItsControls)
{
    auto* root = rootObject();
    EXPECT_EQ (atk_object_get_role (root), ATK_ROLE_APPLICATION);
    EXPECT_STREQ (atk_object_get_name (root), "Tests");
    EXPECT_EQ (atk_object_get_role (frame), ATK_ROLE_FRAME);
    EXPECT_STREQ (atk_object_get_name (frame), "Test window");
    EXPECT_EQ (atk_object_get_parent (frame), root);
    EXPECT_EQ (atk_object_get_parent (panel), frame);

    auto* first = childNamed (panel, "One");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (atk_object_get_role (first), ATK_ROLE_PUSH_BUTTON);
    EXPECT_TRUE (hasState (first, ATK_STATE_FOCUSABLE) && hasState (first, ATK_STATE_ENABLED)
                 && hasState (first, ATK_STATE_SHOWING));
    EXPECT_TRUE (hasState (first, ATK_STATE_DEFAULT)) << "the first in its container's focus order";
    EXPECT_FALSE (hasState (childNamed (panel, "Two"), ATK_STATE_DEFAULT));
    ASSERT_TRUE (ATK_IS_ACTION (first));
    EXPECT_STREQ (atk_action_get_name (ATK_ACTION (first), 0), "click");
    EXPECT_FALSE (ATK_IS_VALUE (first));
    EXPECT_FALSE (ATK_IS_TEXT (first));

    // The label: its text through AtkText, by characters, words and lines.
    auto* text = childOfRole (panel, ATK_ROLE_LABEL);
    ASSERT_NE (text, nullptr);
    ASSERT_TRUE (ATK_IS_TEXT (text));
    auto* whole = atk_text_get_text (ATK_TEXT (text), 0, -1);
    EXPECT_STREQ (whole, "Two lines\nof text");
    g_free (whole);
    EXPECT_EQ (atk_text_get_character_count (ATK_TEXT (text)), 17);
    gint start = 0, end = 0;
    auto* line = atk_text_get_string_at_offset (ATK_TEXT (text), 12, ATK_TEXT_GRANULARITY_LINE, &start, &end);
    EXPECT_STREQ (line, "of text");
    EXPECT_EQ (start, 10);
    EXPECT_EQ (end, 17);
    g_free (line);
    auto* word = atk_text_get_string_at_offset (ATK_TEXT (text), 1, ATK_TEXT_GRANULARITY_WORD, &start, &end);
    EXPECT_STREQ (word, "Two ");
    g_free (word);

    // The progress bar's value and range.
    auto* progressBar = childOfRole (panel, ATK_ROLE_PROGRESS_BAR);
    ASSERT_NE (progressBar, nullptr);
    ASSERT_TRUE (ATK_IS_VALUE (progressBar));
    gdouble value = -1.0;
    atk_value_get_value_and_text (ATK_VALUE (progressBar), &value, nullptr);
    EXPECT_DOUBLE_EQ (value, 0.25);
    auto* range = atk_value_get_range (ATK_VALUE (progressBar));
    EXPECT_DOUBLE_EQ (atk_range_get_lower_limit (range), 0.0);
    EXPECT_DOUBLE_EQ (atk_range_get_upper_limit (range), 1.0);
    atk_range_free (range);

    // Extents: the button where it is, relative to its window.
    gint x = 0, y = 0, w = 0, h = 0;
    atk_component_get_extents (ATK_COMPONENT (first), &x, &y, &w, &h, ATK_XY_WINDOW);
    const auto expected =
        juce::Desktop::getInstance().getDisplays().logicalToPhysical (one.getScreenBounds())
        - juce::Desktop::getInstance().getDisplays().logicalToPhysical (window.getScreenBounds()).getPosition();
    EXPECT_EQ (juce::Rectangle<int> (x, y, w, h), expected);
}

TEST_F (AtkTreeTest, TheComboBoxHasItsListAndChoosesThroughItsSelection)
{
    auto* combo = childOfRole (panel, ATK_ROLE_COMBO_BOX);
    ASSERT_NE (combo, nullptr);
    EXPECT_STREQ (atk_object_get_name (combo), "First");
    auto* menu = childOfRole (combo, ATK_ROLE_MENU);
    ASSERT_NE (menu, nullptr);
    const auto items = childrenOf (menu);
    ASSERT_EQ (items.size(), 2u);
    EXPECT_STREQ (atk_object_get_name (items[1]), "Second");
    EXPECT_TRUE (hasState (items[0], ATK_STATE_SELECTED));
    EXPECT_FALSE (hasState (items[1], ATK_STATE_SELECTED));

    int changes = 0;
    box.onChange = [&] { ++changes; };
    ASSERT_TRUE (atk_selection_add_selection (ATK_SELECTION (combo), 1));
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (changes, 1) << "its listener hears the choice at once, as a choice in its menu";
    EXPECT_TRUE (atk_selection_is_child_selected (ATK_SELECTION (combo), 1));
    EXPECT_TRUE (hasState (items[1], ATK_STATE_SELECTED));

    tree->refresh();
    EXPECT_TRUE (wasHeard (combo, "property-change::accessible-name"));
    EXPECT_TRUE (wasHeard (items[1], "state-change::selected", true));
    EXPECT_TRUE (wasHeard (items[0], "state-change::selected", false));

    // An item's click chooses it too.
    ASSERT_TRUE (atk_action_do_action (ATK_ACTION (items[0]), 0));
    EXPECT_EQ (box.getSelectedId(), 1);
}

TEST_F (AtkTreeTest, EachChangeIsSignalledAndClientsReadTheTreeAsSignalled)
{
    auto* second = childNamed (panel, "Two");
    ASSERT_NE (second, nullptr);

    // Hidden: it leaves the panel's children, with its index.
    two.setVisible (false);
    EXPECT_EQ (childNamed (panel, "Two"), second) << "until the tree has told of it, clients read it as before";
    tree->refresh();
    EXPECT_TRUE (wasHeard (panel, "children-changed::remove"));
    EXPECT_EQ (childNamed (panel, "Two"), nullptr);

    // Shown again: the same object comes back.
    heard().clear();
    two.setVisible (true);
    tree->refresh();
    EXPECT_TRUE (wasHeard (panel, "children-changed::add"));
    EXPECT_EQ (childNamed (panel, "Two"), second);

    // A caption and a value that change without the toolkit telling anyone.
    heard().clear();
    two.setButtonText ("Deux");
    progress = 0.5;
    pumpUntil ([&] { return bar.getAccessibilityHandler()->getValueInterface()->getCurrentValue() == 0.5; }, 2000);
    tree->refresh();
    EXPECT_TRUE (wasHeard (second, "property-change::accessible-name"));
    EXPECT_STREQ (atk_object_get_name (second), "Deux");
    EXPECT_TRUE (wasHeard (childOfRole (panel, ATK_ROLE_PROGRESS_BAR), "property-change::accessible-value"));

    // Nothing changed: nothing is sent.
    heard().clear();
    tree->refresh();
    EXPECT_TRUE (heard().empty()) << heard().front().what;

    // A component that goes: its parent is told, and its object is defunct from then on.
    heard().clear();
    g_object_ref (second);
    screen.removeChildComponent (&two);
    pumpPending();
    tree->refresh();
    EXPECT_TRUE (wasHeard (panel, "children-changed::remove"));
    EXPECT_TRUE (hasState (second, ATK_STATE_DEFUNCT) || childNamed (panel, "Deux") == nullptr);
    g_object_unref (second);
}

TEST_F (AtkTreeTest, TheFocusIsSignalledOnceTheTreeIsCurrent)
{
    auto* first = childNamed (panel, "One");
    auto* second = childNamed (panel, "Two");
    window.toFront (true);
    ASSERT_TRUE (pumpUntil (
        [this] {
            if (! one.hasKeyboardFocus (false))
                one.grabKeyboardFocus(); // takes once the window manager has given the window the focus
            return one.hasKeyboardFocus (false);
        },
        10000))
        << "the window never had the focus";
    pumpUntil ([&] { return hasState (first, ATK_STATE_FOCUSED) && wasHeard (first, "state-change::focused", true); },
               2000);
    EXPECT_TRUE (wasHeard (first, "state-change::focused", true));

    heard().clear();
    two.grabKeyboardFocus();
    pumpUntil ([&] { return wasHeard (second, "state-change::focused", true); }, 2000);
    EXPECT_TRUE (wasHeard (first, "state-change::focused", false));
    EXPECT_TRUE (wasHeard (second, "state-change::focused", true));
    EXPECT_TRUE (hasState (second, ATK_STATE_FOCUSED));
    EXPECT_FALSE (hasState (first, ATK_STATE_FOCUSED));
}

TEST_F (AtkTreeTest, AnAnnouncementIsANotificationThatShowsWithItsText)
{
    tree->announce ("The first screen");
    ASSERT_TRUE (pumpUntil ([this] { return childOfRole (frame, ATK_ROLE_NOTIFICATION) != nullptr; }, 2000));
    auto* note = childOfRole (frame, ATK_ROLE_NOTIFICATION);
    EXPECT_STREQ (atk_object_get_name (note), "The first screen");
    EXPECT_TRUE (hasState (note, ATK_STATE_SHOWING));
    EXPECT_TRUE (wasHeard (frame, "children-changed::add"));
    EXPECT_TRUE (wasHeard (note, "state-change::showing", true));

    // The next one: it hides, takes the new text, and shows again, in that order.
    heard().clear();
    tree->announce ("The next screen");
    ASSERT_TRUE (pumpUntil ([&] { return wasHeard (note, "state-change::showing", true); }, 2000));
    std::vector<std::string> order;
    for (const auto& signal : heard())
        if (signal.object == note
            && (signal.what == "state-change::showing" || signal.what == "property-change::accessible-name"))
            order.push_back (signal.what + (signal.what[0] == 's' ? (signal.on ? " on" : " off") : ""));
    EXPECT_EQ (order, (std::vector<std::string> { "state-change::showing off", "property-change::accessible-name",
                                                  "state-change::showing on" }));
    EXPECT_STREQ (atk_object_get_name (note), "The next screen");
}

TEST_F (AtkTreeTest, AClickIsTheControlsOwnPress)
{
    auto* first = childNamed (panel, "One");
    ASSERT_TRUE (atk_action_do_action (ATK_ACTION (first), 0));
    EXPECT_TRUE (pumpUntil ([this] { return clicks == 1; }, 2000));
    EXPECT_FALSE (atk_action_do_action (ATK_ACTION (first), 5)) << "no such action";
}
} // namespace
