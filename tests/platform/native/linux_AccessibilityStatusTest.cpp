// The desktop's accessibility switch as the program reads it over its own session bus client: a
// private dbus-daemon, and a stand-in for the AT-SPI bus launcher written with libdbus (on a thread
// of its own) that owns org.a11y.Bus, answers GetAll of org.a11y.Status and sends
// PropertiesChanged. The client hears off while no launcher runs, follows both switches, asks again
// when a launcher comes and hears off when it goes; without a bus it hears nothing.
#include "accessibility/native/linux_AccessibilityStatus.h"

#include "MessageLoop.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using zeq::harness::pumpUntil;
using zeq::platform::AccessibilityStatus;

/** A private session bus: dbus-daemon on a socket in a folder of its own, ended with the test (and
    by the kernel should the test process die first). */
class PrivateBus
{
public:
    PrivateBus()
    {
        char pattern[] = "/tmp/zeq-bus-XXXXXX";
        folder = ::mkdtemp (pattern);
        address = "unix:path=" + folder + "/bus";
        const auto config = folder + "/bus.conf";
        std::ofstream (config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>"
            << address
            << "</listen>"
               "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        const auto configArgument = "--config-file=" + config;
        int ready[2];
        if (::pipe (ready) != 0)
            return;
        daemon = ::fork();
        if (daemon == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);
            ::dup2 (ready[1], 3);
            const int quiet = ::open ("/dev/null", O_WRONLY);
            ::dup2 (quiet, 2); // its notes on resource limits it may not raise
            ::execlp ("dbus-daemon", "dbus-daemon", configArgument.c_str(), "--nofork", "--nosyslog",
                      "--print-address=3", static_cast<char*> (nullptr));
            ::_exit (127);
        }
        ::close (ready[1]);
        // The daemon prints its address once it listens.
        char line[512];
        const auto got = ::read (ready[0], line, sizeof (line));
        ::close (ready[0]);
        listening = got > 0;
    }

    ~PrivateBus()
    {
        if (daemon > 0)
        {
            ::kill (daemon, SIGTERM);
            ::waitpid (daemon, nullptr, 0);
        }
        std::remove ((folder + "/bus").c_str());
        std::remove ((folder + "/bus.conf").c_str());
        ::rmdir (folder.c_str());
    }

    std::string folder, address;
    pid_t daemon = -1;
    bool listening = false;
};

/** The AT-SPI bus launcher's part the program talks to, on a thread of its own: it owns
    org.a11y.Bus while it runs and serves org.a11y.Status's two switches. */
class StandInLauncher
{
public:
    StandInLauncher (const std::string& address, bool isEnabled, bool screenReader)
        : toolkits (isEnabled),
          screenReaderOn (screenReader)
    {
        DBusError error;
        dbus_error_init (&error);
        connection = dbus_connection_open_private (address.c_str(), &error);
        if (connection != nullptr && dbus_bus_register (connection, &error))
            owns = dbus_bus_request_name (connection, "org.a11y.Bus", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error)
                   == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        dbus_error_free (&error);
        if (! owns)
            return;
        static const DBusObjectPathVTable table {
            nullptr, &StandInLauncher::handle, nullptr, nullptr, nullptr, nullptr
        };
        dbus_connection_register_object_path (connection, "/org/a11y/bus", &table, this);
        thread = std::thread ([this] {
            while (! stopping && dbus_connection_read_write_dispatch (connection, 10))
                sendChanges();
        });
    }

    ~StandInLauncher()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
        if (connection != nullptr)
        {
            dbus_connection_close (connection);
            dbus_connection_unref (connection);
        }
    }

    /** Switches a property and sends PropertiesChanged (from the launcher's thread). */
    void set (const char* property, bool value)
    {
        std::lock_guard<std::mutex> lock (mutex);
        changes.emplace_back (property, value);
    }

    bool owns = false;

private:
    static void appendBoolean (DBusMessageIter* dictionary, const char* name, bool value)
    {
        DBusMessageIter entry, variant;
        dbus_bool_t boolean = value ? TRUE : FALSE;
        dbus_message_iter_open_container (dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic (&entry, DBUS_TYPE_STRING, &name);
        dbus_message_iter_open_container (&entry, DBUS_TYPE_VARIANT, "b", &variant);
        dbus_message_iter_append_basic (&variant, DBUS_TYPE_BOOLEAN, &boolean);
        dbus_message_iter_close_container (&entry, &variant);
        dbus_message_iter_close_container (dictionary, &entry);
    }

    static DBusHandlerResult handle (DBusConnection* connection, DBusMessage* message, void* data)
    {
        auto& self = *static_cast<StandInLauncher*> (data);
        if (! dbus_message_is_method_call (message, "org.freedesktop.DBus.Properties", "GetAll"))
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        DBusMessage* reply = dbus_message_new_method_return (message);
        DBusMessageIter iter, dictionary;
        dbus_message_iter_init_append (reply, &iter);
        dbus_message_iter_open_container (&iter, DBUS_TYPE_ARRAY, "{sv}", &dictionary);
        appendBoolean (&dictionary, "IsEnabled", self.toolkits);
        appendBoolean (&dictionary, "ScreenReaderEnabled", self.screenReaderOn);
        dbus_message_iter_close_container (&iter, &dictionary);
        dbus_connection_send (connection, reply, nullptr);
        dbus_message_unref (reply);
        ++self.questions;
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    void sendChanges()
    {
        std::vector<std::pair<const char*, bool>> now;
        {
            std::lock_guard<std::mutex> lock (mutex);
            now.swap (changes);
        }
        for (const auto& [property, value] : now)
        {
            (std::string (property) == "IsEnabled" ? toolkits : screenReaderOn) = value;
            DBusMessage* signal = dbus_message_new_signal ("/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                           "PropertiesChanged");
            DBusMessageIter iter, dictionary, invalidated;
            dbus_message_iter_init_append (signal, &iter);
            const char* interface = "org.a11y.Status";
            dbus_message_iter_append_basic (&iter, DBUS_TYPE_STRING, &interface);
            dbus_message_iter_open_container (&iter, DBUS_TYPE_ARRAY, "{sv}", &dictionary);
            appendBoolean (&dictionary, property, value);
            dbus_message_iter_close_container (&iter, &dictionary);
            dbus_message_iter_open_container (&iter, DBUS_TYPE_ARRAY, "s", &invalidated);
            dbus_message_iter_close_container (&iter, &invalidated);
            dbus_connection_send (connection, signal, nullptr);
            dbus_message_unref (signal);
        }
    }

    DBusConnection* connection = nullptr;
    std::thread thread;
    std::atomic<bool> stopping { false };
    std::mutex mutex;
    std::vector<std::pair<const char*, bool>> changes;
    bool toolkits, screenReaderOn;

public:
    std::atomic<int> questions { 0 };
};

class AccessibilityStatusTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (bus.listening) << "dbus-daemon did not start"; }

    std::unique_ptr<AccessibilityStatus> watch()
    {
        return std::make_unique<AccessibilityStatus> (bus.address, [this] (bool on) { heard.push_back (on); });
    }

    /** Waits until the answers heard are these (a limit only for a failing test). */
    bool hears (const std::vector<bool>& expected)
    {
        pumpUntil ([&] { return heard.size() >= expected.size(); }, 5000);
        return heard == expected;
    }

    PrivateBus bus;
    std::vector<bool> heard;
};

TEST_F (AccessibilityStatusTest, NoLauncherIsOffAndALauncherThatComesIsAskedAgain)
{
    auto status = watch();
    EXPECT_TRUE (hears ({ false })) << "no launcher: off";

    StandInLauncher launcher (bus.address, true, false);
    ASSERT_TRUE (launcher.owns);
    EXPECT_TRUE (hears ({ false, true })) << "the launcher came with IsEnabled on";
    EXPECT_EQ (launcher.questions.load(), 1);
}

TEST_F (AccessibilityStatusTest, EitherSwitchTurnsItOnAndTheLauncherGoingTurnsItOff)
{
    auto launcher = std::make_unique<StandInLauncher> (bus.address, false, false);
    ASSERT_TRUE (launcher->owns);
    auto status = watch();
    ASSERT_TRUE (hears ({ false }));

    launcher->set ("IsEnabled", true);
    EXPECT_TRUE (hears ({ false, true }));
    launcher->set ("IsEnabled", false);
    EXPECT_TRUE (hears ({ false, true, false }));
    launcher->set ("ScreenReaderEnabled", true);
    EXPECT_TRUE (hears ({ false, true, false, true })) << "a screen reader running wants the tree";
    // Both on, then the screen reader's off: still on, so nothing is told until the launcher goes
    // (the changes arrive in order, so an answer told too many would come before that one).
    launcher->set ("IsEnabled", true);
    launcher->set ("ScreenReaderEnabled", false);
    launcher.reset();
    EXPECT_TRUE (hears ({ false, true, false, true, false })) << "the launcher went, and only that was told";
}

TEST_F (AccessibilityStatusTest, WithoutABusNothingIsHeard)
{
    // The connection fails at once, so nothing can be heard later.
    AccessibilityStatus status ("unix:path=" + bus.folder + "/no-such-bus", [this] (bool on) { heard.push_back (on); });
    zeq::harness::pumpPending();
    EXPECT_TRUE (heard.empty());
}
} // namespace
