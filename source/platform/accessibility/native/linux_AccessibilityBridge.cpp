// Linux: the accessibility tree over AT-SPI 2, through ATK and at-spi2-atk, while the desktop's
// accessibility is on.
#include "../AccessibilityBridge.h"

#include "linux_AccessibilityPolicy.h"
#include "linux_AccessibilityStatus.h"
#include "linux_AtkTree.h"
#include "linux_GMainContextPump.h"

#include <atk-bridge.h>

#include <cstdlib>
#include <sys/stat.h>

namespace zeq::platform
{
namespace
{
std::optional<std::string> variable (const char* name)
{
    if (const char* value = std::getenv (name))
        return std::string (value);
    return std::nullopt;
}

bool isSocket (const std::string& path)
{
    struct stat info {};
    return ::stat (path.c_str(), &info) == 0 && S_ISSOCK (info.st_mode);
}

/** The session bus: the address in the environment, else the user's bus socket (as libdbus and
    GLib find it); empty when there is neither. No bus is ever launched for the program. */
std::string sessionBusAddress()
{
    if (const auto address = variable ("DBUS_SESSION_BUS_ADDRESS"); address && ! address->empty())
        return *address;
    if (const auto runtime = variable ("XDG_RUNTIME_DIR"); runtime && ! runtime->empty() && isSocket (*runtime + "/bus"))
        return "unix:path=" + *runtime + "/bus";
    return {};
}

AccessibilityEnvironment currentEnvironment()
{
    AccessibilityEnvironment environment;
    environment.noAtBridge = variable ("NO_AT_BRIDGE");
    environment.gtkModules = variable ("GTK_MODULES");
    environment.sessionBusKnown = ! sessionBusAddress().empty();
    return environment;
}

/** GLib's messages (at-spi2-atk's warnings when a bus or the registry is missing) are not the
    user's business: only criticals and errors, which mean a fault in the program, are printed. */
void quietLog (const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data)
{
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0)
        g_log_default_handler (domain, level, message, data);
}

AtkObject* treeRoot()
{
    auto* tree = atk::Tree::current();
    return tree != nullptr ? tree->rootObject() : nullptr;
}

const gchar* toolkitName()
{
    return "JUCE";
}

const gchar* toolkitVersion()
{
    static const std::string version = std::to_string (JUCE_MAJOR_VERSION) + "." + std::to_string (JUCE_MINOR_VERSION)
                                     + "." + std::to_string (JUCE_BUILDNUMBER);
    return version.c_str();
}

guint (*atkAddListener) (GSignalEmissionHook, const gchar*) = nullptr;
void (*atkRemoveListener) (guint) = nullptr;
int listeners = 0; ///< registered through ATK and not removed; message thread

/** ATK's own listener registration, and the tree told of it. */
guint addListener (GSignalEmissionHook listener, const gchar* eventType)
{
    const auto id = atkAddListener != nullptr ? atkAddListener (listener, eventType) : 0;
    if (id != 0 && listeners++ == 0)
        if (auto* tree = atk::Tree::current())
            tree->listenersAdded();
    return id;
}

void removeListener (guint id)
{
    if (atkRemoveListener != nullptr)
        atkRemoveListener (id);
    if (id != 0 && listeners > 0 && --listeners == 0)
        if (auto* tree = atk::Tree::current())
            tree->listenersGone();
}

/** ATK asks its utility class for the application's root and the toolkit's name; this program's
    answers are the tree's. Listeners are registered by ATK's own code, and the tree hears of
    them. */
void answerForTheToolkit()
{
    auto* utility = ATK_UTIL_CLASS (g_type_class_ref (ATK_TYPE_UTIL));
    if (utility->add_global_event_listener != addListener)
    {
        atkAddListener = utility->add_global_event_listener;
        atkRemoveListener = utility->remove_global_event_listener;
        utility->add_global_event_listener = addListener;
        utility->remove_global_event_listener = removeListener;
    }
    utility->get_root = treeRoot;
    utility->get_toolkit_name = toolkitName;
    utility->get_toolkit_version = toolkitVersion;
}

juce::String applicationName()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        return application->getApplicationName();
    return "JUCE Application";
}
} // namespace

struct AccessibilityBridge::Pimpl
{
    /** The bridge alive now, or null. */
    static inline Pimpl* live = nullptr;

    Pimpl()
    {
        const auto start = accessibilityStartFor (currentEnvironment());
        if (start == AccessibilityStart::never)
            return;

        previousLogHandler = g_log_set_default_handler (quietLog, nullptr);
        pump = std::make_unique<GMainContextPump> (g_main_context_default());
        if (start == AccessibilityStart::now)
            serve();
        else
            status = std::make_unique<AccessibilityStatus> (sessionBusAddress(), [] (bool enabled)
            {
                // Once served, the tree stays, as in a GTK program: at-spi2-atk sends nothing while
                // no client listens.
                if (enabled)
                    juce::MessageManager::callAsync ([] { if (live != nullptr) live->serve(); });
            });
    }

    ~Pimpl()
    {
        status.reset();
        if (bridgeStarted)
            atk_bridge_adaptor_cleanup();
        tree.reset();
        pump.reset();
        if (previousLogHandler != nullptr)
            g_log_set_default_handler (previousLogHandler, nullptr);
    }

    void serve()
    {
        if (tree != nullptr)
            return;
        answerForTheToolkit();
        tree = std::make_unique<atk::Tree> (applicationName());
        if (atk_bridge_adaptor_init (nullptr, nullptr) != 0)
        {
            // No accessibility bus after all: nothing serves, nothing is said.
            tree.reset();
            return;
        }
        bridgeStarted = true;
        pump->step();
    }

    std::unique_ptr<GMainContextPump> pump;
    std::unique_ptr<AccessibilityStatus> status;
    std::unique_ptr<atk::Tree> tree;
    bool bridgeStarted = false;
    GLogFunc previousLogHandler = nullptr;
};

AccessibilityBridge::AccessibilityBridge()
{
    jassert (Pimpl::live == nullptr);
    pimpl = std::make_unique<Pimpl>();
    Pimpl::live = pimpl.get();
}

AccessibilityBridge::~AccessibilityBridge()
{
    Pimpl::live = nullptr;
    pimpl.reset();
}

void AccessibilityBridge::announce (const juce::String& text)
{
    if (Pimpl::live != nullptr && Pimpl::live->tree != nullptr)
        Pimpl::live->tree->announce (text);
}

} // namespace zeq::platform
