// Linux: the accessibility tree over AT-SPI 2 while the desktop's accessibility is on. The program
// decides when (the environment, the desktop's switch read over the session bus) and keeps the
// tree; the accessibility module, loaded only then, serves it through ATK and at-spi2-atk.
#include "../AccessibilityBridge.h"

#include "linux_AccessibilityModuleLoader.h"
#include "linux_AccessibilityPolicy.h"
#include "linux_AccessibilityStatus.h"
#include "linux_AccessibleTree.h"
#include "linux_LoopWatch.h"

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
    struct stat info
    {
    };
    return ::stat (path.c_str(), &info) == 0 && S_ISSOCK (info.st_mode);
}

/** The session bus: the address in the environment, else the user's bus socket (as libdbus and
    GLib find it); empty when there is neither. No bus is ever launched for the program. */
std::string sessionBusAddress()
{
    if (const auto address = variable ("DBUS_SESSION_BUS_ADDRESS"); address && ! address->empty())
        return *address;
    if (const auto runtime = variable ("XDG_RUNTIME_DIR");
        runtime && ! runtime->empty() && isSocket (*runtime + "/bus"))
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

juce::String applicationName()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        return application->getApplicationName();
    return "JUCE Application";
}

std::string toolkitVersion()
{
    return std::to_string (JUCE_MAJOR_VERSION) + "." + std::to_string (JUCE_MINOR_VERSION) + "."
           + std::to_string (JUCE_BUILDNUMBER);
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

        if (start == AccessibilityStart::now)
            serve();
        else
            status = std::make_unique<AccessibilityStatus> (sessionBusAddress(), [] (bool enabled) {
                // Once served, the tree stays, as in a GTK program: at-spi2-atk sends nothing while
                // no client listens.
                if (enabled)
                    juce::MessageManager::callAsync ([] {
                        if (live != nullptr)
                            live->serve();
                    });
            });
    }

    ~Pimpl()
    {
        status.reset();
        if (opened)
            module->close();
        tree.reset();
        loop.reset();
    }

    /** Loads the module (once), and serves the tree through it. Without the module (an install
        without it) or without an accessibility bus after all, nothing serves and nothing is said. */
    void serve()
    {
        if (tree != nullptr)
            return;
        if (module == nullptr && (module = loadAccessibilityModule (accessibilityModuleBesideProgram())) == nullptr)
        {
            status.reset(); // nothing to serve with: the switch no longer matters
            return;
        }
        if (! opened)
        {
            loop = std::make_unique<LoopWatch> ([this] { module->dispatch(); });
            opened = module->open (&host) != 0;
            if (! opened)
                return;
        }
        tree = std::make_unique<accessible::Tree> (*module, applicationName());
        if (module->serve() == 0)
            tree.reset(); // no accessibility bus after all
    }

    /** What the module asks of the program. */
    const std::string version = toolkitVersion();
    const ZeqHost host {
        this,
        &accessible::elementCalls(),
        "JUCE",
        version.c_str(),
        [] (void* self, const ZeqWatchedDescriptor* descriptors, int count, int timeoutMs) {
            std::vector<LoopWatch::Descriptor> wanted;
            for (int i = 0; i < count; ++i)
                wanted.push_back ({ descriptors[i].fd, descriptors[i].events });
            if (auto& watch = static_cast<Pimpl*> (self)->loop)
                watch->watch (wanted, timeoutMs);
        },
        [] (void* self) -> ZeqAccessible* {
            auto& served = static_cast<Pimpl*> (self)->tree;
            return served != nullptr ? served->rootObject() : nullptr;
        },
        [] (void* self, int someoneListens) {
            if (auto& served = static_cast<Pimpl*> (self)->tree)
                someoneListens != 0 ? served->listenersAdded() : served->listenersGone();
        },
    };

    const ZeqModule* module = nullptr;
    bool opened = false;
    std::unique_ptr<LoopWatch> loop;
    std::unique_ptr<AccessibilityStatus> status;
    std::unique_ptr<accessible::Tree> tree;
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
