// The Windows HID host's own parts under Wine: its device-interface notifications open, its list
// is kept and released, paths are spelled one way, a device's port is its USB device's location
// path, a device that is not there is neither opened nor called one this user may not open (and
// has no serial or port), and a device is held by one holder at a time.
#include "hid/HidHost.h"
#include "hid/HidChangeMonitor.h"
#include "hid/HidNodeAccess.h"
#include "hid/HidNodeList.h"
#include "hid/HidNodeLock.h"
#include "hid/HidReportSink.h"
#include "hid/HidReportSource.h"
#include "hid/native/windows_HidDevice.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace zeq::platform;

namespace
{
const std::string absentDevice = "\\\\?\\hid#vid_f055&pid_0470#0&0&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}";
} // namespace

TEST (WindowsHidHost, PathsAreListedInOneSpelling)
{
    // SetupAPI and the arrival notice spell one device's path in different cases.
    const auto listed = windows::listedPath (
        L"\\\\?\\HID#VID_F055&PID_0470#7&1A2B&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}");
    EXPECT_EQ (listed, "\\\\?\\hid#vid_f055&pid_0470#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    EXPECT_EQ (windows::listedPath (windows::systemPath (listed).c_str()), listed);
    EXPECT_EQ (windows::listedPath (L"\\\\?\\HID#\u00C4"), "\\\\?\\hid#\xc3\xa4"); // UTF-8, lower case beyond ASCII too
}

// Where a device is plugged: the location path of its USB device, found above the HID interface
// (through a composite device's interface), as SetupAPI spells it; nothing where none is given.
TEST (WindowsHidHost, ThePortIsTheUsbDevicesLocationPath)
{
    const std::wstring device = L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)";
    struct Case
    {
        std::vector<std::wstring> ancestors; // nearest first
        std::string port;
    };
    const Case cases[] {
        { { device, L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)" }, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)" },
        { { device + L"#USBMI(0)", device }, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)" },
        { { L"", device }, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)" },
        { { L"", L"" }, "" },
        { {}, "" },
        { { L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(\u00C4)" }, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(\xc3\x84)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (windows::usbPortAmong (c.ancestors), c.port) << c.ancestors.size() << " ancestors";
}

TEST (WindowsHidHost, TheSystemsNotificationsOpen)
{
    int changes = 0;
    auto monitor = createHidChangeMonitor ([&changes] (const HidChange&) { ++changes; });
    EXPECT_NE (monitor, nullptr) << "RegisterDeviceNotification on a message-only window failed";
    monitor.reset(); // stops and joins its thread
}

TEST (WindowsHidHost, TheListIsKeptAndReleased)
{
    auto host = createNativeHidHost();
    int listChanges = 0;
    host->setListListener ([&listChanges] { ++listChanges; });

    for (int round = 0; round < 2; ++round)
    {
        host->buildDeviceList();
        host->buildDeviceList(); // again: changes nothing

        std::size_t listed = 0;
        for (auto device = host->firstDevice(); device.id != 0; device = host->nextDevice (device.id))
        {
            ++listed;
            EXPECT_TRUE (host->isValidDevice (device.id));
            EXPECT_EQ (device.path.rfind ("\\\\?\\", 0), 0u) << device.path;
            EXPECT_EQ (windows::listedPath (windows::systemPath (device.path).c_str()), device.path);
        }
        {
            const std::lock_guard<std::mutex> hold (hidSystemLock());
            EXPECT_EQ (listed, listHidNodes().size());
        }

        host->releaseDeviceList();
        EXPECT_EQ (host->firstDevice().id, 0u);
    }
    host->setListListener (nullptr);
    EXPECT_GE (listChanges, 2); // each build tells the listener once it has scanned
}

TEST (WindowsHidHost, AnAbsentDeviceIsNotOpenedAndNotDenied)
{
    EXPECT_EQ (HidReportSource::open (absentDevice), nullptr);
    EXPECT_EQ (HidReportSink::open (absentDevice), nullptr);
    EXPECT_EQ (hidNodeAccessError (absentDevice), 0); // gone is not a question of access
    EXPECT_EQ (windows::readHidSerial (absentDevice), "");
    EXPECT_EQ (windows::readUsbPort (absentDevice), "");

    auto host = createNativeHidHost();
    unsigned char buffer[64] {};
    EXPECT_FALSE (host->armInput (12345, buffer, sizeof buffer, nullptr, nullptr, nullptr, nullptr));
    const unsigned char report[4] { 1, 2, 3, 4 };
    EXPECT_NE (host->sendOutputReport (12345, 0, report, sizeof report), 0);
}

// One program at a time: the named mutex of a device's path is held by one holder; another, on any
// thread, finds the device in use (whatever the path's case) until the first lets go.
TEST (WindowsHidHost, ADeviceIsHeldByOneHolderAtATime)
{
    auto outcome = HidNodeLock::Outcome::notOpened;
    int error = -1;
    auto first = HidNodeLock::take (absentDevice, outcome, error);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (outcome, HidNodeLock::Outcome::taken);

    std::string upper = absentDevice;
    for (auto& c : upper)
        c = static_cast<char> (std::toupper (static_cast<unsigned char> (c)));
    EXPECT_EQ (HidNodeLock::take (upper, outcome, error), nullptr);
    EXPECT_EQ (outcome, HidNodeLock::Outcome::inUse);

    first.reset(); // lets go
    auto second = HidNodeLock::take (absentDevice, outcome, error);
    EXPECT_NE (second, nullptr);
    EXPECT_EQ (outcome, HidNodeLock::Outcome::taken);
    EXPECT_NE (HidNodeLock::take (absentDevice + "-other", outcome, error), nullptr)
        << "another device is another mutex";
}
