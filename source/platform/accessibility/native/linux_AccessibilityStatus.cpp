#include "linux_AccessibilityStatus.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <cstring>

namespace zeq::platform
{
namespace
{
constexpr const char* launcherName = "org.a11y.Bus";
constexpr const char* launcherPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
} // namespace

struct AccessibilityStatus::Connection
{
    DBusConnection* bus = nullptr;
    std::function<void (bool)> onChange;
    DBusPendingCall* pending = nullptr;   ///< the question under way, if any (a reference)
    bool known = false;
    bool enabled = false;
    bool toolkitsEnabled = false;      ///< IsEnabled
    bool screenReaderEnabled = false;  ///< ScreenReaderEnabled

    void cancelQuestion()
    {
        if (pending == nullptr)
            return;
        dbus_pending_call_cancel (pending);
        dbus_pending_call_unref (pending);
        pending = nullptr;
    }

    void tell (bool nowEnabled)
    {
        if (known && nowEnabled == enabled)
            return;
        known = true;
        enabled = nowEnabled;
        onChange (nowEnabled);
    }

    /** Asks the launcher for its status without starting it; the reply comes to takeReply. */
    void ask()
    {
        DBusMessage* message = dbus_message_new_method_call (launcherName, launcherPath, propertiesInterface, "GetAll");
        if (message == nullptr)
            return;
        const char* interface = statusInterface;
        dbus_message_append_args (message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
        dbus_message_set_auto_start (message, FALSE);

        cancelQuestion();
        if (! dbus_connection_send_with_reply (bus, message, &pending, DBUS_TIMEOUT_USE_DEFAULT) || pending == nullptr
            || ! dbus_pending_call_set_notify (pending, &Connection::takeReply, this, nullptr))
            cancelQuestion();
        dbus_message_unref (message);
    }

    /** A boolean in a variant (a property's value), or false. */
    static bool variantBoolean (DBusMessageIter* variant)
    {
        if (dbus_message_iter_get_arg_type (variant) != DBUS_TYPE_VARIANT)
            return false;
        DBusMessageIter inner;
        dbus_message_iter_recurse (variant, &inner);
        if (dbus_message_iter_get_arg_type (&inner) != DBUS_TYPE_BOOLEAN)
            return false;
        dbus_bool_t value = FALSE;
        dbus_message_iter_get_basic (&inner, &value);
        return value != FALSE;
    }

    static void takeReply (DBusPendingCall* call, void* data)
    {
        auto& self = *static_cast<Connection*> (data);
        DBusMessage* reply = dbus_pending_call_steal_reply (call);
        if (call == self.pending)
        {
            dbus_pending_call_unref (self.pending);
            self.pending = nullptr;
        }
        if (reply == nullptr)
            return;
        // An error (no launcher runs, no such interface) counts as off.
        DBusMessageIter iter;
        if (dbus_message_get_type (reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus_message_iter_init (reply, &iter))
            self.takeProperties (&iter);
        else
            self.tell (false);
        dbus_message_unref (reply);
    }

    /** A{sv} of org.a11y.Status: the switches among them taken, then what they say told. */
    void takeProperties (DBusMessageIter* array)
    {
        if (dbus_message_iter_get_arg_type (array) != DBUS_TYPE_ARRAY)
            return;
        DBusMessageIter entries;
        dbus_message_iter_recurse (array, &entries);
        for (; dbus_message_iter_get_arg_type (&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next (&entries))
        {
            DBusMessageIter entry;
            dbus_message_iter_recurse (&entries, &entry);
            const char* name = nullptr;
            dbus_message_iter_get_basic (&entry, &name);
            if (! dbus_message_iter_next (&entry))
                continue;
            if (std::strcmp (name, "IsEnabled") == 0)
                toolkitsEnabled = variantBoolean (&entry);
            else if (std::strcmp (name, "ScreenReaderEnabled") == 0)
                screenReaderEnabled = variantBoolean (&entry);
        }
        // A screen reader that runs wants the tree even where the toolkits' switch was left off.
        tell (toolkitsEnabled || screenReaderEnabled);
    }

    /** PropertiesChanged (s, a{sv}, as) of org.a11y.Status: the switches that changed. */
    void takePropertiesChanged (DBusMessage* message)
    {
        DBusMessageIter iter;
        if (! dbus_message_iter_init (message, &iter) || dbus_message_iter_get_arg_type (&iter) != DBUS_TYPE_STRING)
            return;
        const char* interface = nullptr;
        dbus_message_iter_get_basic (&iter, &interface);
        if (std::strcmp (interface, statusInterface) == 0 && dbus_message_iter_next (&iter))
            takeProperties (&iter);
    }

    static DBusHandlerResult filter (DBusConnection*, DBusMessage* message, void* data)
    {
        auto& self = *static_cast<Connection*> (data);
        if (dbus_message_is_signal (message, propertiesInterface, "PropertiesChanged"))
            self.takePropertiesChanged (message);
        else if (dbus_message_is_signal (message, DBUS_INTERFACE_DBUS, "NameOwnerChanged"))
        {
            // The launcher came (ask again) or went (off).
            const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
            if (dbus_message_get_args (message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                       DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID)
                && std::strcmp (name, launcherName) == 0)
            {
                if (*newOwner != '\0')
                    self.ask();
                else
                {
                    self.toolkitsEnabled = self.screenReaderEnabled = false;
                    self.tell (false);
                }
            }
        }
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
};

AccessibilityStatus::AccessibilityStatus (const std::string& busAddress, std::function<void (bool)> onChange)
{
    DBusError error;
    dbus_error_init (&error);
    DBusConnection* bus = dbus_connection_open_private (busAddress.c_str(), &error);
    if (bus != nullptr && ! dbus_bus_register (bus, &error))
    {
        dbus_connection_close (bus);
        dbus_connection_unref (bus);
        bus = nullptr;
    }
    dbus_error_free (&error);
    if (bus == nullptr)
        return;

    connection = std::make_unique<Connection>();
    connection->bus = bus;
    connection->onChange = std::move (onChange);
    dbus_connection_set_exit_on_disconnect (bus, FALSE);
    atspi_dbus_connection_setup_with_g_main (bus, nullptr);
    dbus_connection_add_filter (bus, &Connection::filter, connection.get(), nullptr);
    // With no error argument the match rules are sent without waiting for their replies.
    dbus_bus_add_match (bus, "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',"
                             "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'", nullptr);
    dbus_bus_add_match (bus, "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                             "member='NameOwnerChanged',arg0='org.a11y.Bus'", nullptr);
    connection->ask();
}

AccessibilityStatus::~AccessibilityStatus()
{
    if (connection == nullptr)
        return;
    connection->cancelQuestion();
    dbus_connection_remove_filter (connection->bus, &Connection::filter, connection.get());
    dbus_connection_close (connection->bus);
    dbus_connection_unref (connection->bus);
}

} // namespace zeq::platform
