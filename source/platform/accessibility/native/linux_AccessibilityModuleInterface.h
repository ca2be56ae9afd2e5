/* Linux: the table between the program and its accessibility module (libzeq-accessibility.so),
   which serves the program's accessibility tree over AT-SPI 2 through GLib, ATK and at-spi2-atk.
   The program loads the module only when the desktop's accessibility is on, so none of those
   libraries is loaded otherwise.

   The boundary is C: plain data and function pointers, no toolkit and no GLib type. The module
   holds no copy of the toolkit (its objects and singletons live in the program alone): what it
   needs of the tree it asks through the program's table (ZeqHost), and the program makes and
   signals the module's objects through the module's table (ZeqModule). Roles, states and layers
   are ATK's numbers (atk/atkobject.h, atk/atkstate.h, atk/atkcomponent.h), which the module passes
   on as they are and checks against ATK's headers when it is compiled.

   Everything on both sides runs on the program's message thread. */
#ifndef ZEQ_ACCESSIBILITY_MODULE_INTERFACE_H
#define ZEQ_ACCESSIBILITY_MODULE_INTERFACE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The module's file name, looked for beside the program. */
#define ZEQ_ACCESSIBILITY_MODULE_FILE "libzeq-accessibility.so"

/** The module's one exported symbol: a function returning its table. Its name carries the
    version of this interface, so a module of another version is not found (and not used). */
#define ZEQ_ACCESSIBILITY_MODULE_ENTRY "zeq_accessibility_module_v1"

/** One accessible object of the module (an AtkObject), standing for one element. */
typedef struct ZeqAccessible ZeqAccessible;

/** One element of the program's tree, as the module knows it: only a handle to pass back. */
typedef struct ZeqElement ZeqElement;

/** The interfaces an element's object implements beside AtkObject and AtkComponent. */
enum ZeqInterface
{
    ZEQ_INTERFACE_ACTION = 1u << 0,    /**< AtkAction: the element's actions (a button's click) */
    ZEQ_INTERFACE_VALUE = 1u << 1,     /**< AtkValue: a ranged value (the progress bar) */
    ZEQ_INTERFACE_TEXT = 1u << 2,      /**< AtkText: the element's text (a label) */
    ZEQ_INTERFACE_SELECTION = 1u << 3, /**< AtkSelection: one chosen item (the combo box) */
    ZEQ_INTERFACE_WINDOW = 1u << 4     /**< AtkWindow: a top-level window's signals */
};

/** The roles the program gives its elements (AtkRole's numbers). */
enum ZeqRole
{
    ZEQ_ROLE_INVALID = 0,
    ZEQ_ROLE_COMBO_BOX = 11,
    ZEQ_ROLE_DIALOG = 16,
    ZEQ_ROLE_FRAME = 22,
    ZEQ_ROLE_ICON = 25,
    ZEQ_ROLE_LABEL = 28,
    ZEQ_ROLE_LIST = 30,
    ZEQ_ROLE_LIST_ITEM = 31,
    ZEQ_ROLE_MENU = 32,
    ZEQ_ROLE_MENU_BAR = 33,
    ZEQ_ROLE_MENU_ITEM = 34,
    ZEQ_ROLE_PANEL = 38,
    ZEQ_ROLE_PROGRESS_BAR = 41,
    ZEQ_ROLE_PUSH_BUTTON = 42,
    ZEQ_ROLE_RADIO_BUTTON = 43,
    ZEQ_ROLE_SCROLL_BAR = 47,
    ZEQ_ROLE_SLIDER = 50,
    ZEQ_ROLE_TABLE = 54,
    ZEQ_ROLE_TABLE_CELL = 55,
    ZEQ_ROLE_TABLE_COLUMN_HEADER = 56,
    ZEQ_ROLE_TOGGLE_BUTTON = 61,
    ZEQ_ROLE_TOOL_TIP = 63,
    ZEQ_ROLE_TREE = 64,
    ZEQ_ROLE_UNKNOWN = 66,
    ZEQ_ROLE_WINDOW = 68,
    ZEQ_ROLE_APPLICATION = 73,
    ZEQ_ROLE_ENTRY = 77,
    ZEQ_ROLE_LINK = 86,
    ZEQ_ROLE_TABLE_ROW = 88,
    ZEQ_ROLE_TREE_ITEM = 89,
    ZEQ_ROLE_NOTIFICATION = 99
};

/** The states the program gives its elements (AtkStateType's numbers); a state set is a 64-bit
    mask with bit n for state n. */
enum ZeqState
{
    ZEQ_STATE_ACTIVE = 1,
    ZEQ_STATE_CHECKED = 4,
    ZEQ_STATE_DEFUNCT = 5,
    ZEQ_STATE_ENABLED = 7,
    ZEQ_STATE_EXPANDABLE = 8,
    ZEQ_STATE_EXPANDED = 9,
    ZEQ_STATE_FOCUSABLE = 10,
    ZEQ_STATE_FOCUSED = 11,
    ZEQ_STATE_MULTISELECTABLE = 16,
    ZEQ_STATE_SELECTABLE = 20,
    ZEQ_STATE_SELECTED = 21,
    ZEQ_STATE_SENSITIVE = 22,
    ZEQ_STATE_SHOWING = 23,
    ZEQ_STATE_VISIBLE = 28,
    ZEQ_STATE_DEFAULT = 36,
    ZEQ_STATE_CHECKABLE = 39,
    ZEQ_STATE_READ_ONLY = 42,
    ZEQ_STATE_COLLAPSED = 43,
    ZEQ_STATE_COUNT = 44 /**< ATK_STATE_LAST_DEFINED: states are below it */
};

/** Where an element lies among the screen's layers (AtkLayer's numbers). */
enum ZeqLayer
{
    ZEQ_LAYER_INVALID = 0,
    ZEQ_LAYER_WIDGET = 3,
    ZEQ_LAYER_POPUP = 5,
    ZEQ_LAYER_WINDOW = 7
};

/** A property whose change the program signals. */
enum ZeqProperty
{
    ZEQ_PROPERTY_NAME,        /**< "accessible-name" */
    ZEQ_PROPERTY_DESCRIPTION, /**< "accessible-description" */
    ZEQ_PROPERTY_VALUE        /**< "accessible-value" */
};

/** What happens to a top-level window (AtkWindow's signals). */
enum ZeqWindowEvent
{
    ZEQ_WINDOW_CREATE,
    ZEQ_WINDOW_DESTROY,
    ZEQ_WINDOW_ACTIVATE,
    ZEQ_WINDOW_DEACTIVATE
};

/** A rectangle on the screen, in the screen's pixels. */
typedef struct ZeqBounds
{
    int x, y, width, height;
} ZeqBounds;

/** An element's value and its range. */
typedef struct ZeqValue
{
    double current, minimum, maximum, increment;
} ZeqValue;

/** A descriptor the module's main context waits on, and for what (poll(2)'s events). */
typedef struct ZeqWatchedDescriptor
{
    int fd;
    short events;
} ZeqWatchedDescriptor;

/** What the module asks of an element, answered from the program's tree. Strings are UTF-8 and
    stay valid until the next call of the same kind for the same element. Children and parent are
    the ones the program last signalled, so what a client reads agrees with what it was told. */
typedef struct ZeqElementCalls
{
    int (*role) (ZeqElement* element); /**< a ZeqRole */
    const char* (*name) (ZeqElement* element);
    const char* (*description) (ZeqElement* element);
    uint64_t (*states) (ZeqElement* element); /**< bits of ZeqState */
    int (*childCount) (ZeqElement* element);
    ZeqAccessible* (*child) (ZeqElement* element, int index); /**< null when out of range */
    ZeqAccessible* (*parent) (ZeqElement* element);           /**< null for the root */
    int (*indexInParent) (ZeqElement* element);               /**< -1 for none */
    ZeqBounds (*bounds) (ZeqElement* element);
    int (*layer) (ZeqElement* element);     /**< a ZeqLayer */
    int (*grabFocus) (ZeqElement* element); /**< nonzero when it took the focus */
    int (*actionCount) (ZeqElement* element);
    const char* (*actionName) (ZeqElement* element, int index); /**< null when out of range */
    int (*doAction) (ZeqElement* element, int index);           /**< nonzero when done */
    ZeqValue (*value) (ZeqElement* element);
    const char* (*text) (ZeqElement* element);              /**< the whole text */
    int (*selectedItem) (ZeqElement* element);              /**< the chosen item's index, -1 for none */
    ZeqAccessible* (*selectedObject) (ZeqElement* element); /**< the chosen item's object, or null */
    int (*selectItem) (ZeqElement* element, int index);     /**< nonzero when chosen */
} ZeqElementCalls;

/** What the program gives the module when it opens it. The pointers stay valid until close. */
typedef struct ZeqHost
{
    void* context; /**< passed back to each call below */
    const ZeqElementCalls* elements;
    const char* toolkitName; /**< what clients read as the toolkit */
    const char* toolkitVersion;

    /** Watches these descriptors and, with a timeout of 0 or more milliseconds, that time, for
        the module's main context, replacing what was watched before (none and -1: nothing):
        when any is ready, the program calls ZeqModule.dispatch. */
    void (*watch) (void* context, const ZeqWatchedDescriptor* descriptors, int count, int timeoutMs);
    /** The application's object: the root of the tree; null before the tree is made. */
    ZeqAccessible* (*root) (void* context);
    /** Clients started listening to the tree's signals (nonzero), or the last one stopped (0). */
    void (*listening) (void* context, int someoneListens);
} ZeqHost;

/** What the module offers. */
typedef struct ZeqModule
{
    /** Takes the host, which must outlive the module's use; nonzero when it is ready to make
        objects. GLib's messages are quiet from here (only criticals and errors are printed). */
    int (*open) (const ZeqHost* host);
    /** Stops serving; objects still alive answer as defunct. */
    void (*close) (void);

    /** Registers the program with the desktop's accessibility registry over the accessibility
        bus (at-spi2-atk); 0 when that fails (no bus after all). Its root is host->root. */
    int (*serve) (void);
    /** Runs what is ready in the module's main context, then watches (host->watch) what it waits
        for next. */
    void (*dispatch) (void);

    /** An object with these interfaces (ZeqInterface bits) for an element. */
    ZeqAccessible* (*create) (ZeqElement* element, unsigned interfaces);
    /** The element goes: its object answers as defunct from now on, and the program's
        reference is dropped (clients may hold theirs a while). */
    void (*release) (ZeqAccessible* object);

    /** A child was added (nonzero) or removed at index. */
    void (*childrenChanged) (ZeqAccessible* parent, int added, int index, ZeqAccessible* child);
    void (*stateChanged) (ZeqAccessible* object, int state, int on);
    void (*propertyChanged) (ZeqAccessible* object, int property); /**< a ZeqProperty */
    void (*windowEvent) (ZeqAccessible* window, int event);        /**< a ZeqWindowEvent */
} ZeqModule;

/** The type of the entry symbol. */
typedef const ZeqModule* (*ZeqAccessibilityModuleEntry) (void);

#ifdef __cplusplus
}
#endif

#endif
