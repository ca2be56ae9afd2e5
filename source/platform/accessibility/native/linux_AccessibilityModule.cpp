// Linux: the accessibility module, libzeq-accessibility.so. The program's tree served over AT-SPI 2
// through ATK and at-spi2-atk, with GLib's main context run by the program's loop. The program
// loads it only while the desktop's accessibility is on; it holds no toolkit code of its own.
#include "linux_AccessibilityModuleInterface.h"
#include "linux_AtkObjects.h"
#include "linux_GMainContextPump.h"

#include <atk-bridge.h>

#include <memory>
#include <vector>

namespace zeq::platform::atk
{
namespace
{
// The boundary carries ATK's own numbers.
constexpr bool same (int ours, int atk)
{
    // Roles, states and layers share this one comparison by taking both sides as int.
    return ours == atk;
}
static_assert (same (ZEQ_ROLE_INVALID, ATK_ROLE_INVALID) && same (ZEQ_ROLE_COMBO_BOX, ATK_ROLE_COMBO_BOX)
               && same (ZEQ_ROLE_DIALOG, ATK_ROLE_DIALOG) && same (ZEQ_ROLE_FRAME, ATK_ROLE_FRAME)
               && same (ZEQ_ROLE_ICON, ATK_ROLE_ICON) && same (ZEQ_ROLE_LABEL, ATK_ROLE_LABEL)
               && same (ZEQ_ROLE_LIST, ATK_ROLE_LIST) && same (ZEQ_ROLE_LIST_ITEM, ATK_ROLE_LIST_ITEM)
               && same (ZEQ_ROLE_MENU, ATK_ROLE_MENU) && same (ZEQ_ROLE_MENU_BAR, ATK_ROLE_MENU_BAR)
               && same (ZEQ_ROLE_MENU_ITEM, ATK_ROLE_MENU_ITEM) && same (ZEQ_ROLE_PANEL, ATK_ROLE_PANEL)
               && same (ZEQ_ROLE_PROGRESS_BAR, ATK_ROLE_PROGRESS_BAR)
               && same (ZEQ_ROLE_PUSH_BUTTON, ATK_ROLE_PUSH_BUTTON)
               && same (ZEQ_ROLE_RADIO_BUTTON, ATK_ROLE_RADIO_BUTTON) && same (ZEQ_ROLE_SCROLL_BAR, ATK_ROLE_SCROLL_BAR)
               && same (ZEQ_ROLE_SLIDER, ATK_ROLE_SLIDER) && same (ZEQ_ROLE_TABLE, ATK_ROLE_TABLE)
               && same (ZEQ_ROLE_TABLE_CELL, ATK_ROLE_TABLE_CELL)
               && same (ZEQ_ROLE_TABLE_COLUMN_HEADER, ATK_ROLE_TABLE_COLUMN_HEADER)
               && same (ZEQ_ROLE_TOGGLE_BUTTON, ATK_ROLE_TOGGLE_BUTTON) && same (ZEQ_ROLE_TOOL_TIP, ATK_ROLE_TOOL_TIP)
               && same (ZEQ_ROLE_TREE, ATK_ROLE_TREE) && same (ZEQ_ROLE_UNKNOWN, ATK_ROLE_UNKNOWN)
               && same (ZEQ_ROLE_WINDOW, ATK_ROLE_WINDOW) && same (ZEQ_ROLE_APPLICATION, ATK_ROLE_APPLICATION)
               && same (ZEQ_ROLE_ENTRY, ATK_ROLE_ENTRY) && same (ZEQ_ROLE_LINK, ATK_ROLE_LINK)
               && same (ZEQ_ROLE_TABLE_ROW, ATK_ROLE_TABLE_ROW) && same (ZEQ_ROLE_TREE_ITEM, ATK_ROLE_TREE_ITEM)
               && same (ZEQ_ROLE_NOTIFICATION, ATK_ROLE_NOTIFICATION));
// stateChanged casts the program's number straight to AtkState, so a difference must stop the
// build rather than report a wrong state. The last pair compares the number of states, which also
// fails when the ATK headers define more or fewer of them.
static_assert (same (ZEQ_STATE_ACTIVE, ATK_STATE_ACTIVE) && same (ZEQ_STATE_CHECKED, ATK_STATE_CHECKED)
               && same (ZEQ_STATE_DEFUNCT, ATK_STATE_DEFUNCT) && same (ZEQ_STATE_ENABLED, ATK_STATE_ENABLED)
               && same (ZEQ_STATE_EXPANDABLE, ATK_STATE_EXPANDABLE) && same (ZEQ_STATE_EXPANDED, ATK_STATE_EXPANDED)
               && same (ZEQ_STATE_FOCUSABLE, ATK_STATE_FOCUSABLE) && same (ZEQ_STATE_FOCUSED, ATK_STATE_FOCUSED)
               && same (ZEQ_STATE_MULTISELECTABLE, ATK_STATE_MULTISELECTABLE)
               && same (ZEQ_STATE_SELECTABLE, ATK_STATE_SELECTABLE) && same (ZEQ_STATE_SELECTED, ATK_STATE_SELECTED)
               && same (ZEQ_STATE_SENSITIVE, ATK_STATE_SENSITIVE) && same (ZEQ_STATE_SHOWING, ATK_STATE_SHOWING)
               && same (ZEQ_STATE_VISIBLE, ATK_STATE_VISIBLE) && same (ZEQ_STATE_DEFAULT, ATK_STATE_DEFAULT)
               && same (ZEQ_STATE_CHECKABLE, ATK_STATE_CHECKABLE) && same (ZEQ_STATE_READ_ONLY, ATK_STATE_READ_ONLY)
               && same (ZEQ_STATE_COLLAPSED, ATK_STATE_COLLAPSED) && same (ZEQ_STATE_COUNT, ATK_STATE_LAST_DEFINED));
static_assert (same (ZEQ_LAYER_INVALID, ATK_LAYER_INVALID) && same (ZEQ_LAYER_WIDGET, ATK_LAYER_WIDGET)
               && same (ZEQ_LAYER_POPUP, ATK_LAYER_POPUP) && same (ZEQ_LAYER_WINDOW, ATK_LAYER_WINDOW));

/** What the module holds while open: the program's table, and the main context run by its loop. */
struct Open
{
    // Borrowed: the program's table must stay valid until closeModule has returned.
    const ZeqHost* host = nullptr;
    std::unique_ptr<GMainContextPump> pump;
    // The handler to put back on closing.
    GLogFunc previousLogHandler = nullptr;
    bool bridgeStarted = false;
    int listeners = 0; ///< registered through ATK and not removed
    // ATK's own functions, saved before addListener and removeListener take their places, which
    // pass their calls on to these.
    guint (*atkAddListener) (GSignalEmissionHook, const gchar*) = nullptr;
    void (*atkRemoveListener) (guint) = nullptr;
};
// Null while the module is closed. The functions that ATK calls have no context argument of their
// own, so they reach the program through this and check it first.
Open* open = nullptr;

/** GLib's messages (at-spi2-atk's warnings when a bus or the registry is missing) are not the
    user's business: only criticals and errors, which mean a fault in the program, are printed. */
void quietLog (const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data)
{
    // The level is a set of bits that can carry more than the severity, so it is masked rather
    // than compared.
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0)
        g_log_default_handler (domain, level, message, data);
}

AtkObject* objectOf (ZeqAccessible* accessible)
{
    // The program knows ATK's objects under an opaque type. The cast changes no reference count.
    return reinterpret_cast<AtkObject*> (accessible);
}

//==============================================================================
// ATK's utility class: the application's root and the toolkit's name are the program's.

AtkObject* treeRoot()
{
    // The program may answer null, as it does while it has no tree.
    return open != nullptr ? objectOf (open->host->root (open->host->context)) : nullptr;
}

const gchar* toolkitName()
{
    return open != nullptr ? open->host->toolkitName : "";
}

const gchar* toolkitVersion()
{
    return open != nullptr ? open->host->toolkitVersion : "";
}

/** ATK's own listener registration, and the program told when the first comes or the last goes. */
guint addListener (GSignalEmissionHook listener, const gchar* eventType)
{
    if (open == nullptr || open->atkAddListener == nullptr)
        return 0;
    const auto id = open->atkAddListener (listener, eventType);
    // An id of 0 means that ATK registered nothing, so it is not counted. The first success finds
    // the count at 0 and tells the program; a second one takes it from 1 to 2 silently.
    if (id != 0 && open->listeners++ == 0)
        open->host->listening (open->host->context, 1);
    return id;
}

void removeListener (guint id)
{
    if (open == nullptr || open->atkRemoveListener == nullptr)
        return;
    open->atkRemoveListener (id);
    // The program hears of it when the count falls from 1 to 0. The test for more than 0 keeps the
    // count from going negative.
    if (id != 0 && open->listeners > 0 && --open->listeners == 0)
        open->host->listening (open->host->context, 0);
}

void answerForTheToolkit()
{
    // The reference is not given back here, so the class stays in memory with the functions set
    // below.
    auto* utility = ATK_UTIL_CLASS (g_type_class_ref (ATK_TYPE_UTIL));
    // serve can come here again after a failed start of the bridge. Without this test the second
    // pass would save addListener as ATK's own function, and it would then call itself without
    // end.
    if (utility->add_global_event_listener != addListener)
    {
        open->atkAddListener = utility->add_global_event_listener;
        open->atkRemoveListener = utility->remove_global_event_listener;
        utility->add_global_event_listener = addListener;
        utility->remove_global_event_listener = removeListener;
    }
    utility->get_root = treeRoot;
    utility->get_toolkit_name = toolkitName;
    utility->get_toolkit_version = toolkitVersion;
}

//==============================================================================
// The table.

int openModule (const ZeqHost* host)
{
    // One open at a time: a second call before closeModule gets 0 and leaves the first
    // undisturbed.
    if (open != nullptr || host == nullptr || host->elements == nullptr)
        return 0;
    open = new Open();
    open->host = host;
    open->previousLogHandler = g_log_set_default_handler (quietLog, nullptr);
    answerFrom (host->elements, host->toolkitName);
    // The default context is the one that GLib code uses when it names no other. The pump reports
    // which descriptors to watch and for how long; the program's loop waits on them and calls
    // dispatch in return.
    open->pump = std::make_unique<GMainContextPump> (
        g_main_context_default(), [host] (const std::vector<GPollFD>& fds, int timeoutMs) {
            // GLib's descriptors are turned into the boundary's own type. The vector ends with
            // this call, so the program has to copy what it wants to keep.
            std::vector<ZeqWatchedDescriptor> descriptors;
            for (const auto& fd : fds)
                descriptors.push_back ({ fd.fd, static_cast<short> (fd.events) });
            host->watch (host->context, descriptors.data(), static_cast<int> (descriptors.size()), timeoutMs);
        });
    return 1;
}

void closeModule()
{
    if (open == nullptr)
        return;
    // Must come first: listeners removed during the cleanup go through removeListener, which does
    // nothing once open is null. The program's table and its context are therefore still in use at
    // this point.
    if (open->bridgeStarted)
        atk_bridge_adaptor_cleanup();
    // The pump goes before the log handler is put back, so messages during its end are still
    // filtered.
    open->pump.reset();
    if (open->previousLogHandler != nullptr)
        g_log_set_default_handler (open->previousLogHandler, nullptr);
    delete open;
    open = nullptr;
}

int serve()
{
    if (open == nullptr)
        return 0;
    // Repeated calls succeed without starting the bridge twice.
    if (open->bridgeStarted)
        return 1;
    // Has to come before the bridge starts, because the bridge asks ATK for the root and registers
    // its listeners through the functions set here.
    answerForTheToolkit();
    // On failure the module stays open and bridgeStarted stays false, so closeModule skips the
    // bridge's cleanup and serve can be tried again.
    if (atk_bridge_adaptor_init (nullptr, nullptr) != 0)
        return 0; // no accessibility bus after all
    open->bridgeStarted = true;
    // Runs the pump once now instead of waiting for the program's loop to call dispatch.
    open->pump->step();
    return 1;
}

void dispatch()
{
    // A late call from the program's loop after closing does nothing.
    if (open != nullptr)
        open->pump->step();
}

ZeqAccessible* create (ZeqElement* element, unsigned interfaces)
{
    // objectOf undoes this cast when the program passes the object back.
    return reinterpret_cast<ZeqAccessible*> (makeObject (element, interfaces));
}

void release (ZeqAccessible* object)
{
    dropObject (objectOf (object));
}

void childrenChanged (ZeqAccessible* parent, int added, int index, ZeqAccessible* child)
{
    // The part after the colons is the signal's detail, which tells listeners whether the child
    // came or went; the index is its place among the parent's children.
    g_signal_emit_by_name (objectOf (parent), added != 0 ? "children-changed::add" : "children-changed::remove", index,
                           objectOf (child));
}

void stateChanged (ZeqAccessible* object, int state, int on)
{
    atk_object_notify_state_change (objectOf (object), static_cast<AtkState> (state), on != 0 ? TRUE : FALSE);
}

void propertyChanged (ZeqAccessible* object, int property)
{
    // Properties other than the name and the description are reported as a change of value.
    const char* name = property == ZEQ_PROPERTY_NAME          ? "accessible-name"
                       : property == ZEQ_PROPERTY_DESCRIPTION ? "accessible-description"
                                                              : "accessible-value";
    g_object_notify (G_OBJECT (objectOf (object)), name);
}

void windowEvent (ZeqAccessible* window, int event)
{
    // The event is an index into this array, so the order is part of the boundary: 0 is create and
    // 3 is deactivate.
    static const char* const names[] = { "create", "destroy", "activate", "deactivate" };
    // Unknown events are ignored, and so are objects without ATK's window interface, which is what
    // defines these signals.
    if (event >= 0 && event < 4 && ATK_IS_WINDOW (objectOf (window)))
        g_signal_emit_by_name (objectOf (window), names[event]);
}

// Filled by position, so the order must follow ZeqModule's members. closeModule and dispatch have
// the same type, and swapping them would still compile.
const ZeqModule table { openModule, closeModule,     serve,        dispatch,        create,
                        release,    childrenChanged, stateChanged, propertyChanged, windowEvent };
} // namespace
} // namespace zeq::platform::atk

// C linkage keeps the name unmangled and default visibility exports it, so it can be looked up by
// name in the loaded library. The call opens nothing, and the table it returns lasts as long as
// the library stays loaded.
extern "C" __attribute__ ((visibility ("default"))) const ZeqModule* zeq_accessibility_module_v1()
{
    return &zeq::platform::atk::table;
}
