// HID node changes on Linux: libudev's monitor on the kernel's own uevent source, so no udev
// daemon is needed, filtered to the hidraw subsystem. The thread sleeps in poll() until the
// kernel reports a change or the monitor is stopped.
#include "hid/native/HidChangeMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace zeq::platform
{
namespace
{
class UdevHidChangeMonitor final : public HidChangeMonitor
{
public:
    UdevHidChangeMonitor (udev* context, udev_monitor* monitor, int stopFd, Listener listenerToUse)
        : udevContext (context), udevMonitor (monitor), wakeFd (stopFd), listener (std::move (listenerToUse))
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
            if (action != nullptr && node != nullptr)
            {
                if (std::strcmp (action, "add") == 0)
                    listener (true, node);
                else if (std::strcmp (action, "remove") == 0)
                    listener (false, node);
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

    udev_monitor* monitor = udev_monitor_new_from_netlink (context, "kernel");
    if (monitor == nullptr
        || udev_monitor_filter_add_match_subsystem_devtype (monitor, "hidraw", nullptr) < 0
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
