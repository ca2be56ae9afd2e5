// zeq_usb_hid_list: the native HID host's device list as JSON, for the USB tier's scripts.
//
//   zeq_usb_hid_list [--watch SECONDS]
//
// Prints one line {"devices":[{"path","vendorID","productID","releaseNumber","port","serial"},...]}
// with the list as the production host (hidapi + libudev, sysfs) keeps it. With --watch it keeps
// the list for SECONDS and prints it again each time it changes (as the kernel's add and remove
// events reach the host), so a script sees a device leave and come back as the updater does.
// Nothing is opened: only the list is read.
#include "hid/HidHost.h"

#include <juce_events/juce_events.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
using zeq::platform::HidHost;

/** The list as the host shows it now, as one JSON line. */
std::string listLine (HidHost& host)
{
    nlohmann::json devices = nlohmann::json::array();
    for (auto d = host.firstDevice(); d.id != 0; d = host.nextDevice (d.id))
        devices.push_back ({ { "path", d.path },
                             { "vendorID", d.vendorID },
                             { "productID", d.productID },
                             { "releaseNumber", d.releaseNumber },
                             { "port", d.port },
                             { "serial", d.serial } });
    return nlohmann::json { { "devices", devices } }.dump();
}

void printLine (const std::string& line)
{
    std::fputs ((line + "\n").c_str(), stdout);
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    int watchSeconds = 0;
    if (argc == 3 && std::strcmp (argv[1], "--watch") == 0)
        watchSeconds = std::atoi (argv[2]);
    else if (argc != 1)
    {
        std::fputs ("usage: zeq_usb_hid_list [--watch SECONDS]\n", stderr);
        return 2;
    }

    // The host hands input reports to the toolkit's message thread; none are asked for here, but
    // the toolkit is set up as the host expects.
    juce::ScopedJuceInitialiser_GUI toolkit;
    const auto host = zeq::platform::createNativeHidHost();

    std::mutex lock;
    std::condition_variable changed;
    bool dirty = false;
    host->setListListener ([&] {
        {
            const std::lock_guard<std::mutex> hold (lock);
            dirty = true;
        }
        changed.notify_all();
    });
    host->buildDeviceList();

    std::string last = listLine (*host);
    printLine (last);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (watchSeconds);
    std::unique_lock<std::mutex> hold (lock);
    while (changed.wait_until (hold, end, [&] { return dirty; }))
    {
        dirty = false;
        hold.unlock();
        const std::string now = listLine (*host);
        if (now != last)
            printLine (last = now);
        hold.lock();
    }
    hold.unlock();

    host->setListListener (nullptr);
    host->releaseDeviceList();
    return 0;
}
