// USB HID host access: the few operations the device watcher needs, behind one small interface.
//
// A host keeps a list of the HID devices present (vendor ID, product ID, release number), keeps it
// current as devices come and go, delivers a chosen device's input reports on the toolkit's
// message thread and sends Output reports synchronously. The native host (hidapi and the kernel's
// uevents on Linux; SetupAPI, hid.dll and device-interface notifications on Windows) is used unless
// another host is installed before first use; tests and the demo install the simulated host that
// carries the emulated device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace zeq::platform
{

/** Identifies one appearance of a device in a host's list. 0 means "no device". A device that is
    unplugged and plugged in again gets a new id, and ids are never reused within a process, so a
    stale id can only ever be reported invalid. */
using HidDeviceId = std::uint64_t;

/** Whether this process may open a listed device for reading and writing.

    On a desktop the system grants access to a device node some time after the node appears (on
    Linux, udev applies its rules after the kernel has announced the node), so a device the
    process may not open yet is first pending; the host looks again for a bounded time and then
    calls it denied, until the system changes the node's access (a rule installed and applied). */
enum class HidAccess
{
    granted, ///< the device can be opened
    pending, ///< not yet: the system may still grant access shortly
    denied,  ///< this user may not open the device (no rule grants it, or a remote session)
    inUse    ///< another program holds the device (see armInput); looked at again as a denied
             ///< one is, and granted once that program lets go
};

/** One entry of a host's device list, copied out of the list (the copy stays valid after the
    device has gone). The three numbers are the device's USB descriptor values as the platform
    reports them. */
struct HidDeviceInfo
{
    HidDeviceId id = 0; ///< 0 when the entry names no device
    std::int32_t vendorID = 0;
    std::int32_t productID = 0;
    std::int32_t releaseNumber = 0; ///< bcdDevice, e.g. 0x0123 for release 1.23
    std::string path;               ///< the platform's name of the device (e.g. /dev/hidraw3)
    /** Where the device is plugged: the chain of USB ports as the system names the USB device
        (Linux: its sysfs name, e.g. "1-2.3" for port 3 of the hub on port 2 of bus 1; Windows:
        the location path of its USB device, e.g. "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)").
        It stays the same when the device restarts on the same port, where path may not. Empty
        when the system does not tell it (Wine does not). */
    std::string port;
    /** The device's USB serial number string (UTF-8); empty when it has none. Where that means
        asking the device (Windows), only the watched devices' (HidHost::watchAccessOf) is read. */
    std::string serial;
    HidAccess access = HidAccess::granted;
    int accessError = 0; ///< the system's error number when not granted (EACCES)
};

/** Called on the message thread for each input report of an armed device, after the report's
    first bytes have been written into the buffer given to armInput. target and refcon are the
    values given to armInput, result is 0, sender is the device the report came from and length is
    the report's length as sent by the device (it may exceed the buffer's size; only the buffer's
    size was written). Two calls never overlap. */
using HidInputCallback = void (*) (void* target, int result, void* refcon, HidDeviceId sender, unsigned int length);

/** The interface of a HID host. All operations are thread-safe unless noted. */
class HidHost
{
public:
    virtual ~HidHost() = default;

    /** Starts keeping the device list: enumerates every HID device present and from then on adds
        arriving devices at the end and drops departed ones, as the platform reports them (no
        periodic re-enumeration), and keeps each device's access current (HidAccess). Calling it
        again while the list is kept changes nothing. */
    virtual void buildDeviceList() = 0;

    /** The devices whose access the host checks and keeps current: those with this vendor and
        product ID (the device being updated). Other devices are listed as granted without being
        opened or looked at again, so that no keyboard or mouse is ever opened by the updater.
        Until it is called every device's access is checked, and none is probed for being held
        by another program. Call before buildDeviceList. */
    virtual void watchAccessOf (std::int32_t vendorID, std::int32_t productID) = 0;

    /** Narrows watchAccessOf to the watched device on this USB port path (HidDeviceInfo::port);
        the other watched devices are listed as unwatched ones are. For a program that updates one
        device it was told of, such as one of several updaters started together: a look opens the
        device's node, and on Linux the first open of a HID device's node powers it up and starts
        its input, the last close stops it again, tens of milliseconds per device. Hosts that look
        at no device may ignore it. Call before buildDeviceList. */
    virtual void watchAccessOnlyAtPort (const std::string& port) { (void)port; }

    /** Stops keeping the list, disarms every device and closes whatever the host opened. The list
        is empty afterwards. Call on the message thread (then no input callback runs after it
        returns). */
    virtual void releaseDeviceList() = 0;

    /** The first device of the current list; id 0 when the list is empty or not kept. */
    virtual HidDeviceInfo firstDevice() = 0;

    /** The device after previous in the current list; id 0 after the last one, and when previous
        is no longer in the list (a walk that loses its place ends rather than repeating). */
    virtual HidDeviceInfo nextDevice (HidDeviceId previous) = 0;

    /** True while the device is in the list; false once the platform has reported it gone. */
    virtual bool isValidDevice (HidDeviceId device) = 0;

    /** Arms the device's input reports: from now on every input report of the device is written
        into buffer (at most bufferSize bytes) on the message thread and then callback is called
        there with target and refcon. When bufferGuard is given, the host locks it while it writes
        the buffer (never while calling callback), so the owner can read or clear the buffer from
        other threads under the same mutex; the owner may hold bufferGuard while it calls armInput
        or disarmInput. A device already armed is re-armed with the new values.

        Arming a watched device (watchAccessOf) takes it for this program, one program at a time:
        until it is disarmed (or gone, or the list released) no other program of this updater can
        take it or send to it. When another program holds it, nothing is armed, the device's access
        becomes inUse (a change of the list) and false is returned; false too when the device is
        not in the list. It does not wait for the device to be opened for input: a device that
        cannot be opened stays armed and delivers nothing. buffer,
        bufferGuard and target must stay valid until disarmInput has returned on the message
        thread (or, when it was called on another thread, until the message thread has run a
        callback-free turn, which the owner's destruction on the message thread guarantees). */
    virtual bool armInput (HidDeviceId device, unsigned char* buffer, std::size_t bufferSize, HidInputCallback callback,
                           void* target, void* refcon, std::mutex* bufferGuard) = 0;

    /** Disarms the device: no callback for it starts after this returns, and reports already
        received but not yet delivered are dropped. Returns at once (any reading the host does
        for the device ends in the background). Harmless for a device that is not armed or gone. */
    virtual void disarmInput (HidDeviceId device) = 0;

    /** Sends one Output report synchronously: reportID is sent first when the device uses report
        IDs (0 means none, and then exactly length bytes reach the device). Returns 0 on success,
        otherwise a non-zero error code, also when the device is not in the list or goes away
        during the send, and when it is a watched device that another program holds. An armed device is sent to only
       once it has been opened for input (so its reply cannot be missed); the caller waits for that. Any thread; it
       blocks only the caller (input delivery goes on). */
    virtual int sendOutputReport (HidDeviceId device, unsigned char reportID, const unsigned char* data,
                                  std::size_t length) = 0;

    /** Told after every change of the device list (a device added or dropped, or the access of
        a listed device changed). */
    using ListListener = std::function<void()>;

    /** Sets the one listener told after every change of the device list; nullptr for none. It
        runs on the thread that saw the change (the host's own, or the caller of a simulated plug),
        with no lock of the host held, so it should only wake someone. Once this returns, the
        previous listener is not running and is not called again. Any thread, but never from
        inside a listener. */
    void setListListener (ListListener listener);

protected:
    /** Tells the listener, if any, that the device list has changed. Implementations call it
        after the change is visible through firstDevice, nextDevice and isValidDevice, with no
        lock of their own held. */
    void notifyListChanged();

private:
    std::mutex listenerLock; // held while the listener is replaced or called
    ListListener listListener;
};

/** The host the device watcher uses: the one installed with installHidHost, or else the native
    host, created on first call and kept for the life of the process. Thread-safe. Holders keep
    the returned pointer, so installing another host later does not affect them. */
std::shared_ptr<HidHost> hidHost();

/** Installs host as the one hidHost returns from now on; nullptr goes back to the native host.
    Meant for tests and the demo program, before the device layer is initialised. Thread-safe. */
void installHidHost (std::shared_ptr<HidHost> host);

/** A new native host for this platform (on Linux hidapi and the kernel's uevents; on Windows
    SetupAPI, hid.dll and device-interface notifications). */
std::shared_ptr<HidHost> createNativeHidHost();

} // namespace zeq::platform
