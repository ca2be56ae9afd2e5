// An in-process HID host with emulated devices: the fast tests' and the demo's stand-in for the
// native host.
#pragma once

#include "DeviceModel.h"
#include "DeviceIds.h"
#include "hid/HidHost.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zeq::emulator
{

/** A HID host whose devices are plugged and unplugged by calls. A device may carry a DeviceModel:
    its Output reports then go to the model, and the model's replies come back as input reports
    on the message thread, like a real device's. Other devices (any IDs) only appear in the list
    and send what sendInputReport gives them.

    Each host stands for one program. Arming a device with a model takes the model for this host,
    as the native host takes a real device for its program: a model plugged into two hosts is
    one device attached to two programs, and the second host lists it as in use, refuses to arm
    or send to it until the first lets go (disarm, unplug, releasing the list or destruction).

    A model with a restart plan restarts after its "finished" reply has been delivered: the device
    leaves the list and comes back as a new device (a new id; the same path, port and serial) with
    the model's new release number.

    Install it with zeq::platform::installHidHost before the device layer is initialised. All
    members are thread-safe. Input reports are delivered on the message thread, so a test must
    run the message loop (e.g. MessageManager::runDispatchLoopUntil) to receive them, and to see a
    model restart. Delayed replies, re-plugging after a model's unplug and the steps of a restart
    run on a timer thread of the host. */
class SimulatedHidHost : public zeq::platform::HidHost
{
public:
    using HidDeviceId = zeq::platform::HidDeviceId;

    /** What a plugged device reports and who answers for it. */
    struct DeviceSetup
    {
        std::int32_t vendorID = zeq::device::vendorID;
        std::int32_t productID = zeq::device::productID;
        std::int32_t releaseNumber = 0x0100;
        std::shared_ptr<DeviceModel> model; ///< answers Output reports; none: the device is mute
        std::string path;                   ///< the listed name; empty: "sim/hidrawN", N counting plugs
        std::string port;                   ///< where it is plugged, as listed (HidDeviceInfo::port)
        std::string serial;                 ///< its serial number string, as listed
        zeq::platform::HidAccess access = zeq::platform::HidAccess::granted; ///< as listed
        int accessError = 0;                                                 ///< listed with access other than granted
    };

    /** Sees each Output report before the device does, on the sending thread, with no lock held.
        It may unplug the device (the send then fails, as when a cable is pulled mid-transfer). */
    using OutputObserver = std::function<void (HidDeviceId device, const std::uint8_t* data, std::size_t length)>;

    SimulatedHidHost();

    /** Stops the timer thread; pending delayed replies and re-plugs are dropped. Destroy on the
        message thread or after the message loop has stopped. */
    ~SimulatedHidHost() override;

    //==============================================================================
    // The simulated world.

    /** Plugs a device in: it is appended to the list (it shows once the list is kept) and, when
        it has a model, the model is told (DeviceModel::onPlugged) and can ask to be unplugged.
        Returns the device's id. */
    HidDeviceId plug (DeviceSetup setup);

    /** Plugs in the emulated ZEQ-470: the device's IDs and the model's release number. */
    HidDeviceId plugModel (std::shared_ptr<DeviceModel> model);

    /** Unplugs a device: it leaves the list at once, its input is disarmed and its undelivered
        reports are dropped. False when it was not plugged. */
    bool unplug (HidDeviceId device);

    /** The id under which model is currently plugged in, 0 when it is not (a model that unplugged
        itself and came back has a new id). */
    HidDeviceId deviceOf (const std::shared_ptr<DeviceModel>& model) const;

    /** Changes what the list says about opening the device (as the system does once a rule has
        been applied). A device whose access is not granted takes no Output report (the send fails
        with accessError). False when it is not plugged. */
    bool setAccess (HidDeviceId device, zeq::platform::HidAccess access, int accessError = 0);

    /** Makes the device send an input report, as if on its own. False when it is not plugged.
        The report is delivered (if the device is armed) on the message thread. */
    bool sendInputReport (HidDeviceId device, const std::uint8_t* data, std::size_t length);

    /** Every model reply is delivered this much later than it is made (default 0). */
    void setReplyDelay (std::chrono::milliseconds delay);

    /** Installs or (with nullptr) removes the Output report observer. */
    void setOutputObserver (OutputObserver observer);

    /** Output reports that reached a plugged device since construction. */
    std::size_t outputReportCount() const;

    /** Delayed replies and re-plugs still waiting on the timer thread. */
    std::size_t pendingEvents() const;

    /** Whether the device list is kept (between buildDeviceList and releaseDeviceList). */
    bool isListKept() const;

    /** Whether input of the device is armed (for tests of the device layer). */
    bool isArmed (HidDeviceId device) const;

    /** Another program that holds the device of setup (which must carry a model): a host of its
        own with the device plugged in, the list kept and the device armed, so that every other
        host lists it as in use until this one is released or destroyed. Null when the device is
        held already. Any thread but the message thread's own tear-down. */
    static std::unique_ptr<SimulatedHidHost> anotherProgramHolding (const DeviceSetup& setup);

    /** Another simulated host let go of a model: this host's list may show a device as no longer
        in use. Called by the other host, with no lock of this one held. */
    void deviceHoldersChanged();

    //==============================================================================
    // HidHost. The list shows the plugged devices, in plugging order, while it is kept.
    void buildDeviceList() override;
    void releaseDeviceList() override;
    zeq::platform::HidDeviceInfo firstDevice() override;
    zeq::platform::HidDeviceInfo nextDevice (HidDeviceId previous) override;
    bool isValidDevice (HidDeviceId device) override;
    bool armInput (HidDeviceId device, unsigned char* buffer, std::size_t bufferSize,
                   zeq::platform::HidInputCallback callback, void* target, void* refcon,
                   std::mutex* bufferGuard) override;
    void disarmInput (HidDeviceId device) override;

    /** Nothing: the list says what the test set (setAccess), and whether another host holds the
        device's model. */
    void watchAccessOf (std::int32_t vendorID, std::int32_t productID) override;

    /** Hands data to the device's model (report ID 0 only: the device uses no report IDs) and
        returns 0; an error code when the device is not plugged or unplugged during the send, or
        for another report ID. The model's reply, if any, follows on the message thread. */
    int sendOutputReport (HidDeviceId device, unsigned char reportID, const unsigned char* data,
                          std::size_t length) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    /** Lets go of every model this host holds. */
    void letGoOfAll();

    /** A model's restart after its reply to device was posted: once the message thread has
        delivered that reply, the device leaves `after` later and comes back (setup, reporting
        releaseNumber) `away` after that, as a new device. */
    void restartOnceDelivered (HidDeviceId device, DeviceSetup setup, std::chrono::milliseconds after,
                               std::chrono::milliseconds away, std::uint16_t releaseNumber);

    SimulatedHidHost (const SimulatedHidHost&) = delete;
    SimulatedHidHost& operator= (const SimulatedHidHost&) = delete;
};

} // namespace zeq::emulator
