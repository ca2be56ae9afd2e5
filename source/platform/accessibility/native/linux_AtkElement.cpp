/*
 * Answers ATK's calls from the elements of the accessibility tree. Each Element makes one GObject
 * in its constructor, of a type that typeWith registers for its set of interfaces, and the object
 * points back at the element. ATK calls the functions below through the class and interface tables
 * that the init functions fill; they turn the object into its element with elementOf and ask it,
 * or give a neutral answer once the element has gone. Children and parents come from the snapshot
 * in shownChildren and shownParent, while names, states, bounds, values and text are read live.
 */
#include "linux_AtkElement.h"

#include <cstring>
#include <map>

namespace zeq::platform::atk
{
namespace
{
/** The instance: an AtkObject and the element it stands for. */
struct ElementObject
{
    // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
    // parent, and the casts here rely on both having the same address.
    AtkObject parent;
    // Null while g_object_new runs, since GObject zero-fills instances, and null again once the
    // element is destroyed. The object does not own it.
    Element* element;
};

// Takes an AtkObject or one of the interface pointers (AtkText, AtkValue and so on): GObject's
// interface casts leave the address as it is, so each points at the same instance. The result is
// null for a null object and for one whose element has gone, so callers test it before use.
Element* elementOf (gpointer object)
{
    return object != nullptr ? reinterpret_cast<ElementObject*> (object)->element : nullptr;
}

/** A string ATK keeps only until the next call, held by the element. */
const gchar* kept (std::string& store, const juce::String& value)
{
    // The returned pointer is into store, so it lasts until store is next assigned or its element
    // goes. Returning the temporary's c_str() instead would leave ATK with freed memory.
    store = value.toStdString();
    return store.c_str();
}

// Climbs until the parent is the root, which is the one element without a parent. For root,
// window, button it goes from the button to the window and stops there, because the window's
// parent has no parent itself. The root given as the argument comes back as it is.
Element* topLevelOf (Element* element)
{
    while (element != nullptr && element->shownParent != nullptr && element->shownParent->shownParent != nullptr)
        element = element->shownParent;
    return element;
}

//==============================================================================
// AtkObject

const gchar* getName (AtkObject* object)
{
    auto* element = elementOf (object);
    return element != nullptr ? kept (element->nameText, element->name()) : "";
}

const gchar* getDescription (AtkObject* object)
{
    auto* element = elementOf (object);
    return element != nullptr ? kept (element->descriptionText, element->description()) : "";
}

// Counts the snapshot, not currentChildren(), so the count fits the indices that refChild and
// getIndexInParent use.
gint getNChildren (AtkObject* object)
{
    auto* element = elementOf (object);
    return element != nullptr ? static_cast<gint> (element->shownChildren.size()) : 0;
}

AtkObject* refChild (AtkObject* object, gint index)
{
    auto* element = elementOf (object);
    if (element == nullptr || index < 0 || static_cast<std::size_t> (index) >= element->shownChildren.size())
        return nullptr;
    // ATK's ref_child hands the caller a reference of its own, hence the g_object_ref; without it
    // the caller's unref would take away the element's reference.
    return ATK_OBJECT (g_object_ref (element->shownChildren[static_cast<std::size_t> (index)]->object()));
}

// Unlike refChild this adds no reference, as ATK's get_parent lends the object to the caller.
AtkObject* getParent (AtkObject* object)
{
    auto* element = elementOf (object);
    return element != nullptr && element->shownParent != nullptr ? element->shownParent->object() : nullptr;
}

gint getIndexInParent (AtkObject* object)
{
    auto* element = elementOf (object);
    if (element == nullptr || element->shownParent == nullptr)
        return -1;
    // The inverse of refChild: the position is looked up in the same snapshot, so child i of a
    // parent reports i. An element without a shown parent, such as the root, has no position and
    // gives -1.
    const auto& siblings = element->shownParent->shownChildren;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i] == element)
            return static_cast<gint> (i);
    return -1;
}

AtkRole getRole (AtkObject* object)
{
    auto* element = elementOf (object);
    return element != nullptr ? element->role() : ATK_ROLE_INVALID;
}

AtkStateSet* refStateSet (AtkObject* object)
{
    // A new set for each call, which the caller owns and unrefs.
    auto* set = atk_state_set_new();
    auto* element = elementOf (object);
    if (element == nullptr)
    {
        // Once the element has gone, DEFUNCT is the one state reported, which tells clients to let
        // go of the object.
        atk_state_set_add_state (set, ATK_STATE_DEFUNCT);
        return set;
    }
    const auto states = element->states();
    // StateBits has 64 bits, so a state numbered 64 or more has none; shifting that far would be
    // undefined, hence the second bound.
    for (int state = 0; state < ATK_STATE_LAST_DEFINED && state < 64; ++state)
        if ((states & bit (static_cast<AtkStateType> (state))) != 0)
            atk_state_set_add_state (set, static_cast<AtkStateType> (state));
    return set;
}

AtkAttributeSet* getAttributes (AtkObject*)
{
    // The caller releases the list with atk_attribute_set_free, which uses g_free on the entry and
    // both strings, so they are allocated with GLib's functions.
    auto* attribute = static_cast<AtkAttribute*> (g_malloc (sizeof (AtkAttribute)));
    attribute->name = g_strdup ("toolkit");
    attribute->value = g_strdup ("JUCE");
    return g_slist_append (nullptr, attribute);
}

// Runs once, when the class of the base type is set up. The types made by typeWith have no
// class_init: GObject copies the parent's class into theirs, so they inherit these functions.
void objectClassInit (gpointer klass, gpointer)
{
    auto* objectClass = ATK_OBJECT_CLASS (klass);
    objectClass->get_name = getName;
    objectClass->get_description = getDescription;
    objectClass->get_n_children = getNChildren;
    objectClass->ref_child = refChild;
    objectClass->get_parent = getParent;
    objectClass->get_index_in_parent = getIndexInParent;
    objectClass->get_role = getRole;
    objectClass->ref_state_set = refStateSet;
    objectClass->get_attributes = getAttributes;
}

//==============================================================================
// AtkComponent

void getExtents (AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coordType)
{
    auto* element = elementOf (component);
    auto bounds = element != nullptr ? element->screenBounds() : juce::Rectangle<int>();
    if (element != nullptr && coordType != ATK_XY_SCREEN)
    {
        // The element's bounds are in screen pixels, so any other coordinate type means
        // subtracting an origin: the shown parent's, or otherwise the window's. A child at (110,
        // 220) in a parent at (100, 200) is reported at (10, 20).
        auto* relativeTo = coordType == ATK_XY_PARENT ? element->shownParent : topLevelOf (element);
        if (relativeTo != nullptr && relativeTo != element)
            bounds = bounds - relativeTo->screenBounds().getPosition();
    }
    // Each result is optional; a null pointer means the caller does not want that number.
    if (x != nullptr) *x = bounds.getX();
    if (y != nullptr) *y = bounds.getY();
    if (width != nullptr) *width = bounds.getWidth();
    if (height != nullptr) *height = bounds.getHeight();
}

AtkLayer getLayer (AtkComponent* component)
{
    auto* element = elementOf (component);
    return element != nullptr ? element->layer() : ATK_LAYER_INVALID;
}

gboolean componentGrabFocus (AtkComponent* component)
{
    auto* element = elementOf (component);
    return element != nullptr && element->grabFocus() ? TRUE : FALSE;
}

/** The deepest shown element under the screen point, from element down; null when none. */
Element* elementAt (Element* element, juce::Point<int> point)
{
    // Later siblings are tried first, so where two overlap the later one wins. Children are
    // searched before the parent's own bounds are tested, so a child that reaches outside its
    // parent is still found.
    for (auto it = element->shownChildren.rbegin(); it != element->shownChildren.rend(); ++it)
        if ((*it)->screenBounds().contains (point))
            if (auto* deeper = elementAt (*it, point))
                return deeper;
    return element->screenBounds().contains (point) ? element : nullptr;
}

AtkObject* refAccessibleAtPoint (AtkComponent* component, gint x, gint y, AtkCoordType coordType)
{
    auto* element = elementOf (component);
    if (element == nullptr)
        return nullptr;
    juce::Point<int> point (x, y);
    // elementAt compares with screen bounds, so the point is moved to the screen first, the
    // reverse of getExtents: (5, 5) relative to a parent at (100, 200) becomes (105, 205). An
    // element without a parent leaves the point as it is.
    if (coordType != ATK_XY_SCREEN)
        if (auto* relativeTo = coordType == ATK_XY_PARENT ? element->shownParent : topLevelOf (element))
            point += relativeTo->screenBounds().getPosition();
    // Looks below the component only; when no child is hit the answer is null, even if the point
    // lies on the component itself.
    for (auto* child : element->shownChildren)
        if (auto* found = elementAt (child, point))
            return ATK_OBJECT (g_object_ref (found->object()));
    return nullptr;
}

void componentInit (gpointer iface, gpointer)
{
    auto* component = static_cast<AtkComponentIface*> (iface);
    component->get_extents = getExtents;
    component->get_layer = getLayer;
    component->grab_focus = componentGrabFocus;
    component->ref_accessible_at_point = refAccessibleAtPoint;
}

//==============================================================================
// AtkAction

gint getNActions (AtkAction* action)
{
    auto* element = elementOf (action);
    return element != nullptr ? static_cast<gint> (element->actionNames().size()) : 0;
}

const gchar* getActionName (AtkAction* action, gint index)
{
    auto* element = elementOf (action);
    if (element == nullptr)
        return nullptr;
    // The names are fetched once, so the range check and the text returned below use the same
    // list.
    const auto names = element->actionNames();
    if (index < 0 || static_cast<std::size_t> (index) >= names.size())
        return nullptr;
    // One slot for each action: asking for action 1 does not overwrite the text handed out for
    // action 0, as long as the number of actions stays the same.
    element->actionTexts.resize (names.size());
    return kept (element->actionTexts[static_cast<std::size_t> (index)], names[static_cast<std::size_t> (index)]);
}

gboolean doAction (AtkAction* action, gint index)
{
    // The index goes on unchecked, so the element's doAction must itself refuse one it does not
    // know.
    auto* element = elementOf (action);
    return element != nullptr && element->doAction (index) ? TRUE : FALSE;
}

void actionInit (gpointer iface, gpointer)
{
    auto* action = static_cast<AtkActionIface*> (iface);
    action->get_n_actions = getNActions;
    action->get_name = getActionName;
    // The same function serves both names, so a client gets the same text for either.
    action->get_localized_name = getActionName;
    action->do_action = doAction;
}

//==============================================================================
// AtkValue

/** A GValue of type double; ATK hands over values that may already hold one, as GTK's do. */
void setDouble (GValue* value, double number)
{
    // g_value_init accepts only a zeroed GValue and refuses one that already has a type. Clearing
    // it first loses nothing when it held a double, as a double owns no memory.
    std::memset (value, 0, sizeof (GValue));
    g_value_init (value, G_TYPE_DOUBLE);
    g_value_set_double (value, number);
}

void getCurrentValue (AtkValue* value, GValue* result)
{
    auto* element = elementOf (value);
    setDouble (result, element != nullptr ? element->currentValue() : 0.0);
}

void getMinimumValue (AtkValue* value, GValue* result)
{
    auto* element = elementOf (value);
    setDouble (result, element != nullptr ? element->minimumValue() : 0.0);
}

void getMaximumValue (AtkValue* value, GValue* result)
{
    auto* element = elementOf (value);
    setDouble (result, element != nullptr ? element->maximumValue() : 0.0);
}

void getMinimumIncrement (AtkValue* value, GValue* result)
{
    auto* element = elementOf (value);
    setDouble (result, element != nullptr ? element->valueIncrement() : 0.0);
}

void getValueAndText (AtkValue* value, gdouble* current, gchar** text)
{
    auto* element = elementOf (value);
    if (current != nullptr)
        *current = element != nullptr ? element->currentValue() : 0.0;
    // No text goes with the number; the pointer is still set, so that the caller does not free or
    // read an uninitialised one.
    if (text != nullptr)
        *text = nullptr;
}

// The caller owns the new range and frees it with atk_range_free; the null argument means that it
// has no description.
AtkRange* getRange (AtkValue* value)
{
    auto* element = elementOf (value);
    return element != nullptr ? atk_range_new (element->minimumValue(), element->maximumValue(), nullptr) : nullptr;
}

gdouble getIncrement (AtkValue* value)
{
    auto* element = elementOf (value);
    return element != nullptr ? element->valueIncrement() : 0.0;
}

// Fills both the getters that pass a GValue and the newer ones with plain doubles, so clients of
// either get the same numbers. No setter is filled, so the value cannot be changed through ATK.
void valueInit (gpointer iface, gpointer)
{
    auto* value = static_cast<AtkValueIface*> (iface);
    value->get_current_value = getCurrentValue;
    value->get_minimum_value = getMinimumValue;
    value->get_maximum_value = getMaximumValue;
    value->get_minimum_increment = getMinimumIncrement;
    value->get_value_and_text = getValueAndText;
    value->get_range = getRange;
    value->get_increment = getIncrement;
}

//==============================================================================
// AtkText: the element's text, whole; its units (characters, words, lines) found here.

juce::String textOf (AtkText* text)
{
    auto* element = elementOf (text);
    return element != nullptr ? element->text() : juce::String();
}

gchar* getText (AtkText* text, gint start, gint end)
{
    const auto whole = textOf (text);
    const int length = whole.length();
    // start is settled first because it is the lower bound for end. With "Hello", (3, 99) gives
    // "lo", (3, -1) gives "lo" as well, and (3, 1) gives an empty string.
    start = juce::jlimit (0, length, static_cast<int> (start));
    end = end < 0 ? length : juce::jlimit (start, length, static_cast<int> (end));
    // ATK's caller frees the text with g_free, so it is copied with g_strdup; the substring itself
    // goes at the end of this statement.
    return g_strdup (whole.substring (start, end).toRawUTF8());
}

gint getCharacterCount (AtkText* text)
{
    return textOf (text).length();
}

gunichar getCharacterAtOffset (AtkText* text, gint offset)
{
    const auto whole = textOf (text);
    // Offsets outside the text answer 0, the value ATK uses for no character.
    return offset >= 0 && offset < whole.length() ? static_cast<gunichar> (whole[offset]) : 0;
}

gint getCaretOffset (AtkText*)
{
    return 0;
}

/** The unit of text around offset: [start, end) of its character, its word with the spaces after
    it, or its line with its line break. */
juce::Range<int> unitAround (const juce::String& whole, int offset, AtkTextGranularity granularity)
{
    const int length = whole.length();
    // An offset equal to the length is allowed and stands for the place after the last character;
    // as a character it gives an empty range.
    offset = juce::jlimit (0, length, offset);
    if (granularity == ATK_TEXT_GRANULARITY_CHAR)
        return { offset, juce::jmin (length, offset + 1) };

    int start = offset, end = offset;
    if (granularity == ATK_TEXT_GRANULARITY_WORD)
    {
        // Example with "one two": offset 5 goes back to 4 and on to 7, so [4, 7) is "two"; offset
        // 1 gives [0, 4), which is "one" and the space after it.
        auto space = [&] (int i) { return juce::CharacterFunctions::isWhitespace (whole[i]); };
        while (start > 0 && ! space (start - 1))
            --start;
        while (end < length && ! space (end))
            ++end;
        while (end < length && space (end))
            ++end;
        return { start, end };
    }

    // Lines; sentences and paragraphs are taken as lines (each of the screens' lines is one).
    while (start > 0 && whole[start - 1] != '\n')
        --start;
    while (end < length && whole[end] != '\n')
        ++end;
    // end stands on the line break or at the end of the text; the + 1 takes the break in and jmin
    // stops it at the end. In "ab\ncd", offset 1 gives [0, 3) and offset 4 gives [3, 5).
    return { start, juce::jmin (length, end + 1) };
}

gchar* getStringAtOffset (AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end)
{
    const auto whole = textOf (text);
    const auto unit = unitAround (whole, offset, granularity);
    if (start != nullptr) *start = unit.getStart();
    if (end != nullptr) *end = unit.getEnd();
    return g_strdup (whole.substring (unit.getStart(), unit.getEnd()).toRawUTF8());
}

gchar* getTextAtOffset (AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
{
    // Maps the older boundary types to granularities so that both calls share unitAround. Word
    // starts and word ends give the same unit, and whatever is neither a character nor a word is
    // taken as a line.
    const auto granularity = boundary == ATK_TEXT_BOUNDARY_CHAR ? ATK_TEXT_GRANULARITY_CHAR
                           : boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END
                               ? ATK_TEXT_GRANULARITY_WORD
                               : ATK_TEXT_GRANULARITY_LINE;
    return getStringAtOffset (text, offset, granularity, start, end);
}

// Concerns selected ranges of text, not the AtkSelection interface further down. No range is ever
// reported, so getSelection has only empty answers to give.
gint getNSelections (AtkText*)
{
    return 0;
}

gchar* getSelection (AtkText*, gint, gint* start, gint* end)
{
    if (start != nullptr) *start = 0;
    if (end != nullptr) *end = 0;
    return nullptr;
}

void getCharacterExtents (AtkText* text, gint, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords)
{
    // The offset is not used: each character is given the element's whole rectangle. The cast
    // holds because typeWith gives each type AtkComponent.
    getExtents (ATK_COMPONENT (text), x, y, width, height, coords);
}

gint getOffsetAtPoint (AtkText*, gint, gint, AtkCoordType)
{
    return 0;
}

// Presents the whole text as one run without attributes, from 0 to the character count, so a
// client stepping from run to run reaches the end at once.
AtkAttributeSet* getRunAttributes (AtkText* text, gint, gint* start, gint* end)
{
    if (start != nullptr) *start = 0;
    if (end != nullptr) *end = getCharacterCount (text);
    return nullptr;
}

AtkAttributeSet* getDefaultAttributes (AtkText*)
{
    return nullptr;
}

void textInit (gpointer iface, gpointer)
{
    auto* text = static_cast<AtkTextIface*> (iface);
    text->get_text = getText;
    text->get_character_count = getCharacterCount;
    text->get_character_at_offset = getCharacterAtOffset;
    text->get_caret_offset = getCaretOffset;
    text->get_string_at_offset = getStringAtOffset;
    text->get_text_at_offset = getTextAtOffset;
    text->get_n_selections = getNSelections;
    text->get_selection = getSelection;
    text->get_character_extents = getCharacterExtents;
    text->get_offset_at_point = getOffsetAtPoint;
    text->get_run_attributes = getRunAttributes;
    text->get_default_attributes = getDefaultAttributes;
}

//==============================================================================
// AtkSelection

gboolean addSelection (AtkSelection* selection, gint index)
{
    auto* element = elementOf (selection);
    return element != nullptr && element->selectItem (index) ? TRUE : FALSE;
}

gboolean clearSelection (AtkSelection*)
{
    return FALSE; // one item is always chosen
}

// index counts the selected items, not the children. At most one is selected, so only 0 can have
// an answer.
AtkObject* refSelection (AtkSelection* selection, gint index)
{
    auto* element = elementOf (selection);
    if (element == nullptr || index != 0)
        return nullptr;
    // The item is taken from selectableItems(), not shownChildren, because the chosen item need
    // not be a direct child: a combo box has its list in between.
    const auto items = element->selectableItems();
    const int chosen = element->selectedItem();
    // Covers both -1 for nothing chosen and a chosen index beyond the items there are now.
    if (chosen < 0 || static_cast<std::size_t> (chosen) >= items.size())
        return nullptr;
    return ATK_OBJECT (g_object_ref (items[static_cast<std::size_t> (chosen)]->object()));
}

gint getSelectionCount (AtkSelection* selection)
{
    auto* element = elementOf (selection);
    return element != nullptr && element->selectedItem() >= 0 ? 1 : 0;
}

gboolean isChildSelected (AtkSelection* selection, gint index)
{
    auto* element = elementOf (selection);
    return element != nullptr && element->selectedItem() == index ? TRUE : FALSE;
}

void selectionInit (gpointer iface, gpointer)
{
    auto* selection = static_cast<AtkSelectionIface*> (iface);
    selection->add_selection = addSelection;
    selection->clear_selection = clearSelection;
    selection->ref_selection = refSelection;
    selection->get_selection_count = getSelectionCount;
    selection->is_child_selected = isChildSelected;
}

// AtkWindow consists of signals and has no methods to fill in. A type must still implement it
// before its objects can send those signals.
void windowInit (gpointer, gpointer) {}

//==============================================================================
GType baseType()
{
    // GObject takes a type name once per process, so the registration sits in a static that is
    // initialised on the first call only.
    static const GType type = []
    {
        GTypeInfo info {};
        info.class_size = sizeof (AtkObjectClass);
        info.class_init = objectClassInit;
        // The instance is larger than an AtkObject by the element pointer; the class adds nothing,
        // so its size remains AtkObjectClass.
        info.instance_size = sizeof (ElementObject);
        return g_type_register_static (ATK_TYPE_OBJECT, "ZeqAtkElement", &info, GTypeFlags {});
    }();
    return type;
}

/** The type of objects with these interfaces, registered on first use. */
GType typeWith (unsigned interfaces)
{
    // Registered types last as long as the process, so they are kept here by their interface bits
    // and a second element with the same set reuses its type. The map has no lock and relies on
    // the message thread being its one user.
    static std::map<unsigned, GType> types;
    if (const auto found = types.find (interfaces); found != types.end())
        return found->second;

    GTypeInfo info {};
    info.class_size = sizeof (AtkObjectClass);
    info.instance_size = sizeof (ElementObject);
    // The bits make the name unique: actionInterface | textInterface is 1 + 4, so the type is
    // "ZeqAtkElement5".
    const auto name = "ZeqAtkElement" + std::to_string (interfaces);
    const GType type = g_type_register_static (baseType(), name.c_str(), &info, GTypeFlags {});

    auto add = [type] (GType interface, GInterfaceInitFunc init)
    {
        GInterfaceInfo interfaceInfo { init, nullptr, nullptr };
        g_type_add_interface_static (type, interface, &interfaceInfo);
    };
    // AtkComponent is added whatever the bits say, since each element has bounds. The interfaces
    // are added before the type is returned, and so before its first object exists.
    add (ATK_TYPE_COMPONENT, componentInit);
    if ((interfaces & actionInterface) != 0) add (ATK_TYPE_ACTION, actionInit);
    if ((interfaces & valueInterface) != 0) add (ATK_TYPE_VALUE, valueInit);
    if ((interfaces & textInterface) != 0) add (ATK_TYPE_TEXT, textInit);
    if ((interfaces & selectionInterface) != 0) add (ATK_TYPE_SELECTION, selectionInit);
    if ((interfaces & windowInterface) != 0) add (ATK_TYPE_WINDOW, windowInit);

    types.emplace (interfaces, type);
    return type;
}
} // namespace

Element::Element (unsigned interfaces)
{
    atkObject = ATK_OBJECT (g_object_new (typeWith (interfaces), nullptr));
    // From here on the object answers from this element; until now it counted as defunct.
    reinterpret_cast<ElementObject*> (atkObject)->element = this;
}

Element::~Element()
{
    // The pointer is cleared before the unref for two reasons: the unref may free the object, and
    // if clients still hold references, the object lives on and must not reach the destroyed
    // element.
    reinterpret_cast<ElementObject*> (atkObject)->element = nullptr;
    g_object_unref (atkObject);
}

} // namespace zeq::platform::atk
