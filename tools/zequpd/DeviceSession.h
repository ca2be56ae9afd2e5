// The device side of `zequpd flash`: the updater's device controller over the chosen device, and
// the reply channel that the transfer's exchanges wait on.
#pragma once

#include "ChosenDeviceHost.h"
#include "HidCtrl.h"
#include "HidHandler.h"
#include "ReplyChannel.h"
#include "TransferText.h"

#include <atomic>
#include <memory>
#include <string>

namespace zeq::tool
{

/** Owns a HidCtrl for the device at one path and plays the part the updater window plays for it:
    before the transfer it only keeps the controller's state; during the transfer an input report
    answers the waiting exchange, and a device gone, or found again after that, wakes it with an
    empty reply.

    open and close run on the message thread (they create and finalise the controller); the
    controller's callbacks come on the watcher thread (found, gone) and the message thread (input);
    the rest on any thread. */
class DeviceSession final : public HidHandler
{
public:
    /** host: the HID host to use; device: the one appearance of the device to hold (as the host
        lists it): if it goes, no other device takes its place. */
    DeviceSession (std::shared_ptr<zeq::platform::HidHost> host, zeq::platform::HidDeviceId device);

    /** close. */
    ~DeviceSession();

    /** Installs a view of the host that lists only the chosen device as the process-wide host and
        starts the device controller on it. False when the controller cannot start (another
        watcher is active). Message thread. */
    bool open();

    /** Finalises the controller (no callback after it) and installs the host again as the
        process-wide host. Harmless when not open. Message thread. */
    void close();

    /** A device is connected to the controller. */
    bool connected() const;

    /** The connected device's version as the updater shows it (102 for 1.02); 0 when none. */
    int version() const;

    /** From now on input reports answer the exchange that waits, and device events wake it. */
    void beginTransfer();

    /** The device event seen since the last call (the latest one), and forgets it. */
    DeviceEvent takeEvent();

    /** The controller; valid between open and close. */
    HidCtrl& controller() { return *ctrl; }

    /** The reply channel of the transfer's exchanges. */
    zeq::link::ReplyChannel replies;

    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;

private:
    std::shared_ptr<zeq::platform::HidHost> host;
    const zeq::platform::HidDeviceId device;
    std::shared_ptr<ChosenDeviceHost> chosen;
    std::unique_ptr<HidCtrl> ctrl;
    std::atomic<bool> transferring { false };
    std::atomic<DeviceEvent> event { DeviceEvent::none };
    std::atomic<bool> goneSinceFound { false };  // a removal came during the transfer, no find since

    DeviceSession (const DeviceSession&) = delete;
    DeviceSession& operator= (const DeviceSession&) = delete;
};

} // namespace zeq::tool
