// The HID host as the device watcher sees it during `zequpd flash`: only the chosen device.
#pragma once

#include "hid/HidHost.h"

#include <memory>
#include <string>

namespace zeq::tool
{

/** Forwards every operation to another host, but its list shows only one appearance of one device:
    the one the user was shown and chose. Installed as the process-wide host while the device
    controller runs, it makes the watcher hold that device and no other, whatever else is attached:
    a device that takes its place, even under the same path (the system reuses a path once the
    device has gone), is another appearance and never shows. Changes of the other host's list are
    passed on to this host's listener. Releasing this host's list only lets go of the chosen
    device: the other host's list stays kept for its owner (flash, which watches it for the
    device's restart once the device controller has ended, and then releases it), so that every
    device keeps its appearance and id.

    Thread-safe as the host it wraps. Holds that host's list listener while it lives. */
class ChosenDeviceHost final : public zeq::platform::HidHost
{
public:
    ChosenDeviceHost (std::shared_ptr<zeq::platform::HidHost> host, zeq::platform::HidDeviceId chosen);
    ~ChosenDeviceHost() override;

    void buildDeviceList() override;
    void watchAccessOf (std::int32_t vendorID, std::int32_t productID) override;
    void watchAccessOnlyAtPort (const std::string& port) override;
    void releaseDeviceList() override;
    zeq::platform::HidDeviceInfo firstDevice() override;
    zeq::platform::HidDeviceInfo nextDevice (zeq::platform::HidDeviceId previous) override;
    bool isValidDevice (zeq::platform::HidDeviceId device) override;
    bool armInput (zeq::platform::HidDeviceId device, unsigned char* buffer, std::size_t bufferSize,
                   zeq::platform::HidInputCallback callback, void* target, void* refcon,
                   std::mutex* bufferGuard) override;
    void disarmInput (zeq::platform::HidDeviceId device) override;
    int sendOutputReport (zeq::platform::HidDeviceId device, unsigned char reportID, const unsigned char* data,
                          std::size_t length) override;

private:
    /** The chosen entry from `from` on (the inner host's walk); id 0 when none. */
    zeq::platform::HidDeviceInfo chosenFrom (zeq::platform::HidDeviceInfo from);

    std::shared_ptr<zeq::platform::HidHost> inner;
    const zeq::platform::HidDeviceId chosen;
};

} // namespace zeq::tool
