/*
 * Turns D-Bus messages about the accessibility launcher into one on/off answer. The constructor
 * subscribes to signals and then asks for the current properties; a good reply and later property
 * signals both pass through takeProperties, which updates two stored switches and hands their
 * combination to tell. The callback runs for the first answer and after that only when the
 * combined answer changes. When the launcher's name gains an owner the question is asked again,
 * and when it loses its owner both switches are cleared.
 */
#include "linux_AccessibilityStatus.h"

#include "linux_SessionBus.h"

namespace zeq::platform
{
namespace
{
constexpr const char* launcherName = "org.a11y.Bus";
constexpr const char* launcherPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* busName = "org.freedesktop.DBus";
} // namespace

struct AccessibilityStatus::Connection
{
    explicit Connection (const std::string& busAddress, std::function<void (bool)> onChangeIn)
        : onChange (std::move (onChangeIn)),
          bus (busAddress, [this] (const dbus::Message& signal) { take (signal); })
    {
    }

    // Declared before bus, so it is constructed first and destroyed after it: the bus's handler
    // can reach it for as long as the bus exists.
    std::function<void (bool)> onChange;
    SessionBus bus;
    std::uint32_t question = 0; ///< the serial of the latest question; older answers are stale
    // False until the first answer, which lets an initial "off" through although enabled already
    // reads false.
    bool known = false;
    bool enabled = false;
    bool toolkitsEnabled = false;     ///< IsEnabled
    bool screenReaderEnabled = false; ///< ScreenReaderEnabled

    void tell (bool nowEnabled)
    {
        if (known && nowEnabled == enabled)
            return;
        known = true;
        enabled = nowEnabled;
        onChange (nowEnabled);
    }

    /** Asks the launcher for its status without starting it. */
    void ask()
    {
        // Each question replaces the serial, so if the launcher reappears while an older one is
        // open, only the newest answer counts: after serials 7 and 9, a reply to 7 is dropped.
        question = bus.call (
            { launcherName, launcherPath, propertiesInterface, "GetAll", { statusInterface }, dbus::noAutoStart },
            [this] (const dbus::Message& reply) {
                if (reply.replySerial == question)
                    takeReply (reply);
            });
    }

    void takeReply (const dbus::Message& reply)
    {
        // An error (no launcher runs, no such interface) counts as off.
        const auto properties = reply.type == dbus::MessageType::methodReturn ? dbus::readGetAllReply (reply)
                                                                              : std::nullopt;
        if (! properties)
            return tell (false);
        takeProperties (*properties);
    }

    /** The switches among org.a11y.Status's properties taken, then what they say told. */
    void takeProperties (const dbus::BooleanProperties& properties)
    {
        // A change signal may carry just one switch, and an absent one keeps its earlier value:
        // with both on, IsEnabled alone turning false still tells true, so no callback follows.
        if (const auto found = properties.find ("IsEnabled"); found != properties.end())
            toolkitsEnabled = found->second;
        if (const auto found = properties.find ("ScreenReaderEnabled"); found != properties.end())
            screenReaderEnabled = found->second;
        // A screen reader that runs wants the tree even where the toolkits' switch was left off.
        tell (toolkitsEnabled || screenReaderEnabled);
    }

    void take (const dbus::Message& signal)
    {
        // The sender is not compared here because the bus stamps signals with the sending
        // connection's unique name, not org.a11y.Bus; the match rule names the sender instead.
        if (signal.interface == propertiesInterface && signal.member == "PropertiesChanged"
            && signal.path == launcherPath)
        {
            if (const auto changed = dbus::readPropertiesChanged (signal);
                changed && changed->interface == statusInterface)
                takeProperties (changed->changed);
        }
        else if (signal.interface == busName && signal.member == "NameOwnerChanged" && signal.sender == busName)
        {
            // The launcher came (ask again) or went (off).
            const auto change = dbus::readNameOwnerChanged (signal);
            if (! change || change->name != launcherName)
                return;
            if (! change->newOwner.empty())
                ask();
            else
            {
                toolkitsEnabled = screenReaderEnabled = false;
                tell (false);
            }
        }
    }
};

AccessibilityStatus::AccessibilityStatus (const std::string& busAddress, std::function<void (bool)> onChange)
    : connection (std::make_unique<Connection> (busAddress, std::move (onChange)))
{
    auto& bus = connection->bus;
    if (! bus.isOpen())
        return;
    // The rules go in before the question, so a change that comes just after the launcher has
    // answered is still heard.
    bus.addMatch (
        "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',"
        "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'");
    bus.addMatch (
        "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
        "member='NameOwnerChanged',arg0='org.a11y.Bus'");
    connection->ask();
}

AccessibilityStatus::~AccessibilityStatus() = default;

} // namespace zeq::platform
