// HID node changes on Linux: libudev's monitor, filtered to the hidraw subsystem. Where the udev
// daemon runs, its own events are read: they come after its rules have run, so a new node already
// has the owner, mode and access list the rules give it (a user's access comes from them). Where
// no udev daemon runs (minimal systems), the kernel's own uevents are read instead, and the node
// keeps the access the kernel created it with. The thread sleeps in poll() until a change arrives
// or the monitor is stopped. A new node's vendor, product and release number are read from sysfs
// as the event arrives (as hidapi's hidraw backend reads them), so the host need not enumerate
// every device again.
#include "hid/native/linux_HidChangeMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

namespace zeq::platform
{
namespace
{
constexpr unsigned busUsb = 0x03;

/** The first line of a small sysfs file, empty when it cannot be read. */
std::string readSysfs (const std::string& path, const char* wantedPrefix = nullptr)
{
    std::FILE* file = std::fopen (path.c_str(), "re");
    if (file == nullptr)
        return {};
    char line[256];
    std::string found;
    while (std::fgets (line, sizeof line, file) != nullptr)
    {
        if (wantedPrefix == nullptr || std::strncmp (line, wantedPrefix, std::strlen (wantedPrefix)) == 0)
        {
            found = line + (wantedPrefix != nullptr ? std::strlen (wantedPrefix) : 0);
            break;
        }
    }
    std::fclose (file);
    return found;
}

/** text without its trailing newline (sysfs files end with one). */
std::string withoutLineEnd (std::string text)
{
    while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

// Read straight from sysfs as the event arrives: a few small reads, where libudev's parent lookup
// would read much more of sysfs while the kernel is still busy with the new device.
void identifyHidrawNode (const std::string& syspath, HidChange& change)
{
    change.identified = false;
    const std::string hid = syspath + "/../..";
    const std::string hidId = readSysfs (hid + "/uevent", "HID_ID="); // bus:vendor:product in hex
    unsigned bus = 0, vendor = 0, product = 0;
    if (std::sscanf (hidId.c_str(), "%x:%x:%x", &bus, &vendor, &product) != 3)
        return;

    change.vendorID = static_cast<std::int32_t> (vendor & 0xFFFF);
    change.productID = static_cast<std::int32_t> (product & 0xFFFF);
    change.releaseNumber = 0;
    change.port.clear();
    change.serial.clear();
    if (bus == busUsb)
    {
        // <usb device>/<interface>/<hid>: the interface has no bcdDevice, its parent has.
        const std::string usbDevice = hid + "/../..";
        const std::string bcd = readSysfs (usbDevice + "/bcdDevice");
        if (bcd.empty())
            return;
        change.releaseNumber = static_cast<std::int32_t> (std::strtoul (bcd.c_str(), nullptr, 16));
        // The USB device's folder is named by its bus and port chain ("1-2.3"), as lsusb -t and
        // the kernel's log name it; its serial string is a file beside bcdDevice.
        char resolved[PATH_MAX];
        if (::realpath (usbDevice.c_str(), resolved) != nullptr)
            if (const char* slash = std::strrchr (resolved, '/'))
                change.port = slash + 1;
        change.serial = withoutLineEnd (readSysfs (usbDevice + "/serial"));
    }
    change.identified = true;
}

std::string hidrawSyspath (const std::string& devnode)
{
    const auto slash = devnode.find_last_of ('/');
    const std::string name = slash == std::string::npos ? devnode : devnode.substr (slash + 1);
    char resolved[PATH_MAX];
    if (name.empty() || ::realpath (("/sys/class/hidraw/" + name).c_str(), resolved) == nullptr)
        return {};
    return resolved;
}

namespace
{
/** The change an event's action reports; false for actions that change nothing here. "change"
    is what `udevadm trigger` sends after new rules were installed: access may have changed. */
bool kindOf (const char* action, HidChange::Kind& kind)
{
    if (std::strcmp (action, "add") == 0)
        kind = HidChange::Kind::added;
    else if (std::strcmp (action, "remove") == 0)
        kind = HidChange::Kind::removed;
    else if (std::strcmp (action, "change") == 0)
        kind = HidChange::Kind::changed;
    else
        return false;
    return true;
}

/** Whether the udev daemon runs: it creates its control socket at start (libudev and systemd
    test the same path). */
bool udevDaemonRuns()
{
    return ::access ("/run/udev/control", F_OK) == 0;
}

class UdevHidChangeMonitor final : public HidChangeMonitor
{
public:
    UdevHidChangeMonitor (udev* context, udev_monitor* monitor, int stopFd, Listener listenerToUse)
        : udevContext (context),
          udevMonitor (monitor),
          wakeFd (stopFd),
          listener (std::move (listenerToUse))
    {
        thread = std::thread ([this] { run(); });
    }

    ~UdevHidChangeMonitor() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof one);
        thread.join();
        udev_monitor_unref (udevMonitor);
        udev_unref (udevContext);
        ::close (wakeFd);
    }

private:
    void run()
    {
        pollfd fds[2] {};
        fds[0].fd = udev_monitor_get_fd (udevMonitor);
        fds[0].events = POLLIN;
        fds[1].fd = wakeFd;
        fds[1].events = POLLIN;

        for (;;)
        {
            if (::poll (fds, 2, -1) < 0)
                continue; // interrupted

            if ((fds[1].revents & POLLIN) != 0)
                return;

            if ((fds[0].revents & POLLIN) == 0)
                continue;

            udev_device* device = udev_monitor_receive_device (udevMonitor);
            if (device == nullptr)
                continue;

            const char* action = udev_device_get_action (device);
            const char* node = udev_device_get_devnode (device);
            HidChange change;
            if (action != nullptr && node != nullptr && kindOf (action, change.kind))
            {
                change.path = node;
                const char* syspath = udev_device_get_syspath (device);
                if (change.kind == HidChange::Kind::added && syspath != nullptr)
                    identifyHidrawNode (syspath, change);
                listener (change);
            }
            udev_device_unref (device);
        }
    }

    udev* udevContext;
    udev_monitor* udevMonitor;
    int wakeFd;
    Listener listener;
    std::thread thread;
};
} // namespace

std::unique_ptr<HidChangeMonitor> createHidChangeMonitor (HidChangeMonitor::Listener listener)
{
    udev* context = udev_new();
    if (context == nullptr)
        return nullptr;

    udev_monitor* monitor = udev_monitor_new_from_netlink (context, udevDaemonRuns() ? "udev" : "kernel");
    if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype (monitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving (monitor) < 0)
    {
        if (monitor != nullptr)
            udev_monitor_unref (monitor);
        udev_unref (context);
        return nullptr;
    }

    const int wakeFd = ::eventfd (0, EFD_CLOEXEC);
    if (wakeFd < 0)
    {
        udev_monitor_unref (monitor);
        udev_unref (context);
        return nullptr;
    }

    return std::make_unique<UdevHidChangeMonitor> (context, monitor, wakeFd, std::move (listener));
}

} // namespace zeq::platform
