/*
 * Makes the ATK objects for elements that live in the program, and answers ATK's calls by passing
 * them on through a table of functions. answerFrom stores the table and the toolkit's name,
 * makeObject creates an object bound to one ZeqElement, and dropObject cuts that bond. Between the
 * two, ATK reaches the functions below through the tables that the init functions fill; each finds
 * its element with elementOf and calls the table with it. Text units, hit testing and coordinate
 * conversion are worked out here from the plain data the table returns.
 */
#include "linux_AtkObjects.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zeq::platform::atk
{
namespace
{
// Shared by all objects and null until answerFrom is called. A non-null element from elementOf
// implies that this is set, which is why the functions below use it without a test of their own.
const ZeqElementCalls* calls = nullptr;
// Borrowed, not copied, so the string given to answerFrom must stay valid while attributes may
// still be asked for.
const char* toolkit = "";

/** The instance: an AtkObject and the element it stands for. */
struct ElementObject
{
    // Has to come first, so that the instance, its AtkObject and its interface pointers share one
    // address and the casts below hold.
    AtkObject parent;
    // An opaque handle that is only passed back to the table and not read here. It is null before
    // makeObject sets it and after dropObject.
    ZeqElement* element;
};

// The one gate between ATK and the program: null for a null object, for a dropped one, and for
// every object while there is no table. Callers then give their answer for a defunct object and
// leave the table alone.
ZeqElement* elementOf (gpointer object)
{
    return object != nullptr && calls != nullptr ? reinterpret_cast<ElementObject*> (object)->element : nullptr;
}

// ZeqAccessible is the name under which the program holds these AtkObjects, so changing between
// the two is a cast and leaves the reference count alone.
AtkObject* atkObjectOf (ZeqAccessible* accessible)
{
    return reinterpret_cast<AtkObject*> (accessible);
}

/** A new reference to an object the program hands out, or null. */
AtkObject* referenced (ZeqAccessible* accessible)
{
    return accessible != nullptr ? ATK_OBJECT (g_object_ref (atkObjectOf (accessible))) : nullptr;
}

// The table answers with the parent's object, not its element, so the element is read back out of
// it. element must not be null. The result is null at the root and also when the parent's object
// has been dropped.
ZeqElement* parentOf (ZeqElement* element)
{
    auto* parent = calls->parent (element);
    return parent != nullptr ? elementOf (atkObjectOf (parent)) : nullptr;
}

/** The element's window: the ancestor just below the root. */
ZeqElement* topLevelOf (ZeqElement* element)
{
    while (element != nullptr)
    {
        auto* parent = parentOf (element);
        // Stops at an element with no grandparent, which is a window, or the root itself when the
        // search started there. From a label in a panel in a window below the root, it steps to
        // the panel, then to the window, and returns that.
        if (parent == nullptr || parentOf (parent) == nullptr)
            return element;
        element = parent;
    }
    return element;
}

bool contains (const ZeqBounds& bounds, int x, int y)
{
    // The right and lower edges lie outside: x = 10 with width 5 covers 10 to 14. Neighbours that
    // share an edge therefore do not both claim a point, and an empty rectangle contains none.
    return x >= bounds.x && y >= bounds.y && x < bounds.x + bounds.width && y < bounds.y + bounds.height;
}

//==============================================================================
// AtkObject

const gchar* getName (AtkObject* object)
{
    auto* element = elementOf (object);
    // The table's pointer goes to ATK without a copy, so the program has to keep the string alive
    // after the call returns.
    return element != nullptr ? calls->name (element) : "";
}

const gchar* getDescription (AtkObject* object)
{
    auto* element = elementOf (object);
    return element != nullptr ? calls->description (element) : "";
}

gint getNChildren (AtkObject* object)
{
    auto* element = elementOf (object);
    return element != nullptr ? calls->childCount (element) : 0;
}

AtkObject* refChild (AtkObject* object, gint index)
{
    auto* element = elementOf (object);
    // The index is passed on unchecked; when the table answers null, so does this. The extra
    // reference belongs to the caller, as ATK's ref_child requires.
    return element != nullptr ? referenced (calls->child (element, index)) : nullptr;
}

AtkObject* getParent (AtkObject* object)
{
    auto* element = elementOf (object);
    // Lent without a new reference, which is ATK's rule for get_parent.
    return element != nullptr ? atkObjectOf (calls->parent (element)) : nullptr;
}

gint getIndexInParent (AtkObject* object)
{
    auto* element = elementOf (object);
    return element != nullptr ? calls->indexInParent (element) : -1;
}

AtkRole getRole (AtkObject* object)
{
    auto* element = elementOf (object);
    // The table's number is used as an AtkRole without conversion, so the program has to use ATK's
    // own numbering.
    return element != nullptr ? static_cast<AtkRole> (calls->role (element)) : ATK_ROLE_INVALID;
}

AtkStateSet* refStateSet (AtkObject* object)
{
    auto* set = atk_state_set_new();
    auto* element = elementOf (object);
    if (element == nullptr)
    {
        // A dropped object still has to answer while clients hold it; this state tells them that
        // nothing stands behind it.
        atk_state_set_add_state (set, ATK_STATE_DEFUNCT);
        return set;
    }
    const auto states = calls->states (element);
    // Bit n stands for AtkStateType n, and the bound of 64 keeps the shift inside the word. The
    // one being shifted is 64 bits wide because a plain int could not reach the states above 31.
    for (int state = 0; state < ATK_STATE_LAST_DEFINED && state < 64; ++state)
        if ((states & (std::uint64_t { 1 } << state)) != 0)
            atk_state_set_add_state (set, static_cast<AtkStateType> (state));
    return set;
}

AtkAttributeSet* getAttributes (AtkObject*)
{
    // Entry and strings come from GLib's allocator because the receiver frees them with
    // atk_attribute_set_free.
    auto* attribute = static_cast<AtkAttribute*> (g_malloc (sizeof (AtkAttribute)));
    attribute->name = g_strdup ("toolkit");
    attribute->value = g_strdup (toolkit);
    return g_slist_append (nullptr, attribute);
}

// Called once for the base type. The types from typeWith start with a copy of this class and need
// no init of their own.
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
    auto bounds = element != nullptr ? calls->bounds (element) : ZeqBounds {};
    if (element != nullptr && coordType != ATK_XY_SCREEN)
    {
        // The table gives bounds on the screen; for the other coordinate types the origin of the
        // parent or of the window is taken off. Width and height are the same in each case.
        auto* relativeTo = coordType == ATK_XY_PARENT ? parentOf (element) : topLevelOf (element);
        if (relativeTo != nullptr && relativeTo != element)
        {
            const auto origin = calls->bounds (relativeTo);
            bounds.x -= origin.x;
            bounds.y -= origin.y;
        }
    }
    if (x != nullptr)
        *x = bounds.x;
    if (y != nullptr)
        *y = bounds.y;
    if (width != nullptr)
        *width = bounds.width;
    if (height != nullptr)
        *height = bounds.height;
}

AtkLayer getLayer (AtkComponent* component)
{
    auto* element = elementOf (component);
    return element != nullptr ? static_cast<AtkLayer> (calls->layer (element)) : ATK_LAYER_INVALID;
}

gboolean componentGrabFocus (AtkComponent* component)
{
    auto* element = elementOf (component);
    return element != nullptr && calls->grabFocus (element) != 0 ? TRUE : FALSE;
}

/** The deepest element under the screen point, from element down; null when none. */
ZeqAccessible* accessibleAt (ZeqAccessible* accessible, int x, int y)
{
    // A null or dropped accessible yields no element here, so callers can pass a child on without
    // checking it.
    auto* element = elementOf (atkObjectOf (accessible));
    if (element == nullptr)
        return nullptr;
    // Goes from the last child to the first, so the later of two overlapping siblings is found.
    // The element's own bounds are tested after its children, which lets a child outside them be
    // hit and makes the deepest match win.
    for (int i = calls->childCount (element) - 1; i >= 0; --i)
        if (auto* child = calls->child (element, i))
            if (auto* deeper = accessibleAt (child, x, y))
                return deeper;
    return contains (calls->bounds (element), x, y) ? accessible : nullptr;
}

AtkObject* refAccessibleAtPoint (AtkComponent* component, gint x, gint y, AtkCoordType coordType)
{
    auto* element = elementOf (component);
    if (element == nullptr)
        return nullptr;
    // Brings the point to screen coordinates, in which accessibleAt compares: (3, 4) in a window
    // at (50, 60) becomes (53, 64). Without a parent to refer to, the point stays as given.
    if (coordType != ATK_XY_SCREEN)
        if (auto* relativeTo = coordType == ATK_XY_PARENT ? parentOf (element) : topLevelOf (element))
        {
            const auto origin = calls->bounds (relativeTo);
            x += origin.x;
            y += origin.y;
        }
    // The search starts at the children, so the component itself is not an answer; null means that
    // none of its descendants is there.
    for (int i = 0; i < calls->childCount (element); ++i)
        if (auto* found = accessibleAt (calls->child (element, i), x, y))
            return referenced (found);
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
    return element != nullptr ? calls->actionCount (element) : 0;
}

const gchar* getActionName (AtkAction* action, gint index)
{
    auto* element = elementOf (action);
    // Index and lifetime are both the table's business: an index out of range is not caught here,
    // and the string is handed on uncopied.
    return element != nullptr ? calls->actionName (element, index) : nullptr;
}

gboolean doAction (AtkAction* action, gint index)
{
    auto* element = elementOf (action);
    return element != nullptr && calls->doAction (element, index) != 0 ? TRUE : FALSE;
}

void actionInit (gpointer iface, gpointer)
{
    auto* action = static_cast<AtkActionIface*> (iface);
    action->get_n_actions = getNActions;
    action->get_name = getActionName;
    // There is no separate translated name, so both entries use the same function.
    action->get_localized_name = getActionName;
    action->do_action = doAction;
}

//==============================================================================
// AtkValue

/** A GValue of type double; ATK hands over values that may already hold one, as GTK's do. */
void setDouble (GValue* value, double number)
{
    // g_value_init insists on a zeroed GValue, while the caller's may already be typed. A double
    // holds no memory, so overwriting one leaks nothing.
    std::memset (value, 0, sizeof (GValue));
    g_value_init (value, G_TYPE_DOUBLE);
    g_value_set_double (value, number);
}

// Fetches current, minimum, maximum and increment in one call to the table; the getters below each
// pick their field. A dropped object gives an empty ZeqValue.
ZeqValue valueOf (AtkValue* value)
{
    auto* element = elementOf (value);
    return element != nullptr ? calls->value (element) : ZeqValue {};
}

void getCurrentValue (AtkValue* value, GValue* result)
{
    setDouble (result, valueOf (value).current);
}
void getMinimumValue (AtkValue* value, GValue* result)
{
    setDouble (result, valueOf (value).minimum);
}
void getMaximumValue (AtkValue* value, GValue* result)
{
    setDouble (result, valueOf (value).maximum);
}
void getMinimumIncrement (AtkValue* value, GValue* result)
{
    setDouble (result, valueOf (value).increment);
}

void getValueAndText (AtkValue* value, gdouble* current, gchar** text)
{
    if (current != nullptr)
        *current = valueOf (value).current;
    // Set to null because the value has no text form here and the caller would otherwise be left
    // with an uninitialised pointer.
    if (text != nullptr)
        *text = nullptr;
}

AtkRange* getRange (AtkValue* value)
{
    // Checked separately because valueOf gives numbers even for a dropped object, and those would
    // look like a real range.
    if (elementOf (value) == nullptr)
        return nullptr;
    // One call supplies both ends, so minimum and maximum belong to the same moment.
    const auto now = valueOf (value);
    return atk_range_new (now.minimum, now.maximum, nullptr);
}

gdouble getIncrement (AtkValue* value)
{
    return valueOf (value).increment;
}

// The GValue getters and the later ones with plain doubles are both provided, from the same
// valueOf. Without a setter the value is read-only to clients.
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
// AtkText: the element's text, whole; its units (characters, words, lines) found here, counted in
// characters (Unicode code points), as ATK counts them.

std::vector<gunichar> textOf (AtkText* text)
{
    auto* element = elementOf (text);
    // A dropped element and a null from the table are both treated as empty text, so the callers
    // need no case for them.
    const char* utf8 = element != nullptr ? calls->text (element) : "";
    glong length = 0;
    // -1 means that the text ends at its zero byte. The fast variant does not check its input, so
    // the table must supply valid UTF-8. length counts characters, not bytes: "é1" takes three
    // bytes and gives 2.
    gunichar* characters = g_utf8_to_ucs4_fast (utf8 != nullptr ? utf8 : "", -1, &length);
    std::vector<gunichar> whole (characters, characters + length);
    // GLib allocated the array, so g_free releases it, once the vector has its copy.
    g_free (characters);
    return whole;
}

/** Characters [start, end) as newly allocated UTF-8. */
gchar* utf8Of (const std::vector<gunichar>& whole, int start, int end)
{
    // Needs 0 <= start <= end <= size, which the callers ensure by clamping. A negative count
    // would make GLib read on to a zero character, and the vector does not end with one. The
    // caller frees the result with g_free.
    return g_ucs4_to_utf8 (whole.data() + start, end - start, nullptr, nullptr, nullptr);
}

// low must not exceed high; the callers pass 0 and the length, or an already clamped start and the
// length.
int clampTo (int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

gchar* getText (AtkText* text, gint start, gint end)
{
    const auto whole = textOf (text);
    const int length = static_cast<int> (whole.size());
    // start comes first, as end is then held between it and the length. For "Hello", (1, 3) gives
    // "el", a negative end runs to the last character, and (4, 2) becomes (4, 4), which is empty.
    start = clampTo (start, 0, length);
    end = end < 0 ? length : clampTo (end, start, length);
    return utf8Of (whole, start, end);
}

gint getCharacterCount (AtkText* text)
{
    return static_cast<gint> (textOf (text).size());
}

gunichar getCharacterAtOffset (AtkText* text, gint offset)
{
    const auto whole = textOf (text);
    return offset >= 0 && static_cast<std::size_t> (offset) < whole.size() ? whole[static_cast<std::size_t> (offset)]
                                                                           : 0;
}

gint getCaretOffset (AtkText*)
{
    return 0;
}

/** The unit of text around offset: [start, end) of its character, its word with the spaces after
    it, or its line with its line break. */
std::pair<int, int> unitAround (const std::vector<gunichar>& whole, int offset, AtkTextGranularity granularity)
{
    const int length = static_cast<int> (whole.size());
    // May equal length, the place after the last character, where the character unit is empty and
    // words and lines are found by looking back.
    offset = clampTo (offset, 0, length);
    if (granularity == ATK_TEXT_GRANULARITY_CHAR)
        return { offset, offset < length ? offset + 1 : length };

    // Does no range check, so each loop below tests its bound before it calls this; swapping the
    // two conditions would read outside the vector.
    auto at = [&whole] (int i) { return whole[static_cast<std::size_t> (i)]; };
    int start = offset, end = offset;
    if (granularity == ATK_TEXT_GRANULARITY_WORD)
    {
        // For "big cat" offset 2 gives [0, 4), the word and its space, and offset 4 gives [4, 7).
        // Taking the space in makes the end of one word the start of the next.
        auto space = [&] (int i) { return g_unichar_isspace (at (i)) != FALSE; };
        while (start > 0 && ! space (start - 1))
            --start;
        while (end < length && ! space (end))
            ++end;
        while (end < length && space (end))
            ++end;
        return { start, end };
    }

    // Lines; sentences and paragraphs are taken as lines (each of the screens' lines is one).
    while (start > 0 && at (start - 1) != '\n')
        --start;
    while (end < length && at (end) != '\n')
        ++end;
    // A line break belongs to the line it ends. In "a\nbc" offset 0 stops at the break at 1 and
    // gives [0, 2); offset 3 finds no further break and gives [2, 4).
    return { start, end < length ? end + 1 : length };
}

gchar* getStringAtOffset (AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end)
{
    const auto whole = textOf (text);
    const auto unit = unitAround (whole, offset, granularity);
    if (start != nullptr)
        *start = unit.first;
    if (end != nullptr)
        *end = unit.second;
    return utf8Of (whole, unit.first, unit.second);
}

gchar* getTextAtOffset (AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
{
    // Lets the older boundary call share the granularity code. Both word boundaries select the
    // same unit, and all boundaries but character and word fall to lines.
    const auto granularity = boundary == ATK_TEXT_BOUNDARY_CHAR ? ATK_TEXT_GRANULARITY_CHAR
                             : boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END
                                 ? ATK_TEXT_GRANULARITY_WORD
                                 : ATK_TEXT_GRANULARITY_LINE;
    return getStringAtOffset (text, offset, granularity, start, end);
}

// Text ranges cannot be selected, so the count is 0 and getSelection returns null with the offsets
// 0, 0. The chosen item of AtkSelection is a separate matter.
gint getNSelections (AtkText*)
{
    return 0;
}

gchar* getSelection (AtkText*, gint, gint* start, gint* end)
{
    if (start != nullptr)
        *start = 0;
    if (end != nullptr)
        *end = 0;
    return nullptr;
}

void getCharacterExtents (AtkText* text, gint, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords)
{
    // The rectangle of the whole element stands for each of its characters. The cast to
    // AtkComponent works because typeWith adds that interface to each type.
    getExtents (ATK_COMPONENT (text), x, y, width, height, coords);
}

gint getOffsetAtPoint (AtkText*, gint, gint, AtkCoordType)
{
    return 0;
}

// One run covers the text: the range is 0 to the character count and the null list means no
// attributes.
AtkAttributeSet* getRunAttributes (AtkText* text, gint, gint* start, gint* end)
{
    if (start != nullptr)
        *start = 0;
    if (end != nullptr)
        *end = getCharacterCount (text);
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
    return element != nullptr && calls->selectItem (element, index) != 0 ? TRUE : FALSE;
}

gboolean clearSelection (AtkSelection*)
{
    return FALSE; // one item is always chosen
}

AtkObject* refSelection (AtkSelection* selection, gint index)
{
    auto* element = elementOf (selection);
    // index runs over the selected items, of which there is at most one, so anything but 0 is
    // refused before the table is asked.
    return element != nullptr && index == 0 ? referenced (calls->selectedObject (element)) : nullptr;
}

gint getSelectionCount (AtkSelection* selection)
{
    auto* element = elementOf (selection);
    // The table reports the chosen item as an index, with a negative number for none, which
    // becomes a count of 1 or 0.
    return element != nullptr && calls->selectedItem (element) >= 0 ? 1 : 0;
}

gboolean isChildSelected (AtkSelection* selection, gint index)
{
    auto* element = elementOf (selection);
    return element != nullptr && calls->selectedItem (element) == index ? TRUE : FALSE;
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

// AtkWindow declares signals but no methods, so its table stays as it is. Implementing the
// interface is what allows an object to emit them.
void windowInit (gpointer, gpointer) {}

//==============================================================================
GType baseType()
{
    // Registered on the first call and remembered, because GObject does not accept the same type
    // name twice.
    static const GType type = [] {
        GTypeInfo info {};
        info.class_size = sizeof (AtkObjectClass);
        info.class_init = objectClassInit;
        // Makes room for the element pointer behind the AtkObject. GObject clears this memory, so
        // a new object has a null element.
        info.instance_size = sizeof (ElementObject);
        return g_type_register_static (ATK_TYPE_OBJECT, "ZeqAtkElement", &info, GTypeFlags {});
    }();
    return type;
}

/** The type of objects with these interfaces, registered on first use. */
GType typeWith (unsigned interfaces)
{
    // One type per combination of bits, kept for the life of the process since a static type
    // cannot be unregistered. There is no lock, so calls must not overlap.
    static std::map<unsigned, GType> types;
    if (const auto found = types.find (interfaces); found != types.end())
        return found->second;

    GTypeInfo info {};
    info.class_size = sizeof (AtkObjectClass);
    info.instance_size = sizeof (ElementObject);
    // The number is the combination of bits itself, which gives each set of interfaces its own
    // name below the common base.
    const auto name = "ZeqAtkElement" + std::to_string (interfaces);
    const GType type = g_type_register_static (baseType(), name.c_str(), &info, GTypeFlags {});

    auto add = [type] (GType interface, GInterfaceInitFunc init) {
        GInterfaceInfo interfaceInfo { init, nullptr, nullptr };
        g_type_add_interface_static (type, interface, &interfaceInfo);
    };
    // Added for each type, whatever its bits; getCharacterExtents depends on it. The interfaces
    // are in place before the type is returned and the first object made.
    add (ATK_TYPE_COMPONENT, componentInit);
    if ((interfaces & ZEQ_INTERFACE_ACTION) != 0)
        add (ATK_TYPE_ACTION, actionInit);
    if ((interfaces & ZEQ_INTERFACE_VALUE) != 0)
        add (ATK_TYPE_VALUE, valueInit);
    if ((interfaces & ZEQ_INTERFACE_TEXT) != 0)
        add (ATK_TYPE_TEXT, textInit);
    if ((interfaces & ZEQ_INTERFACE_SELECTION) != 0)
        add (ATK_TYPE_SELECTION, selectionInit);
    if ((interfaces & ZEQ_INTERFACE_WINDOW) != 0)
        add (ATK_TYPE_WINDOW, windowInit);

    types.emplace (interfaces, type);
    return type;
}
} // namespace

// To be called before ATK asks anything, as objects count as defunct without a table. Both
// pointers are kept, not copied, so the table and the name must outlive their use here. Passing a
// null table makes the objects answer as defunct again.
void answerFrom (const ZeqElementCalls* elementCalls, const char* toolkitName)
{
    calls = elementCalls;
    toolkit = toolkitName != nullptr ? toolkitName : "";
}

// The caller receives the first reference and gives it back through dropObject. element must stay
// valid until then, since the object keeps the bare pointer.
AtkObject* makeObject (ZeqElement* element, unsigned interfaces)
{
    auto* object = ATK_OBJECT (g_object_new (typeWith (interfaces), nullptr));
    reinterpret_cast<ElementObject*> (object)->element = element;
    return object;
}

void dropObject (AtkObject* object)
{
    // Cleared first, because the unref may free the object. If a client still holds a reference,
    // the object survives as defunct and no longer leads to the element, which the program may
    // then destroy.
    reinterpret_cast<ElementObject*> (object)->element = nullptr;
    g_object_unref (object);
}

} // namespace zeq::platform::atk
