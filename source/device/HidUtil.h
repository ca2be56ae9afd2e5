// The device watcher: finds the ZEQ-470 among the HID devices, holds it while it stays connected,
// hands its input reports to a handler and sends Output reports to it.
#pragma once

#include "HidHandler.h"
#include "hid/HidHost.h"
#include "kernel/Kernel.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

/** Watches for the device on a thread of its own (polling every 10 ms) and reports arrival and
    removal through HidHandler; input reports arrive on the message thread.

    Only a device this user may open, and that no other program holds, is held; holding it takes
    it for this program (the host's armInput), so no other program of ours sends to it until it is
    let go. A matching device the user may not open (the host calls it denied) or that another
    program holds (inUse) is never held; while no device is held, each change of such a device
    (one appears, it goes, or its reason changes) is reported as a removal, so that the owner
    shows again that no usable device is there, now with deviceDenied telling why.

    One instance at a time may be initialised (the registered instance, m_pinstance). Create,
    initialise, finalise and destroy it on the message thread. The watcher's callbacks
    (removalCallBack, matchingCallBack) run on the watcher thread and may call deviceMatching,
    deviceVersion and deviceInput; they must never wait for the message thread, since finalize
    waits on it for the watcher to end.

    Internally one mutex orders matching, dropping, input delivery and the readers of the report
    buffer; it is never held while the handler is called. */
class HidUtil : private Proc
{
public:
    /** Report buffer size: input reports are cut to this many bytes. */
    static constexpr unsigned long reportBufferSize = 64;

    /** Poll period of the watcher loop. */
    static constexpr int pollPeriodMs = 10;

    /** Product IDs by device type index: index 1 (a valid update file) looks for the device's
        product ID, the others for product ID 0, which the device does not have. */
    static const std::int32_t HidDeviceType[3];

    /** The device type index (into HidDeviceType) for the update file's validity: 1, the
        device's product ID, for a valid file; 0, a product ID the device does not have, for an
        invalid one. */
    static constexpr int deviceTypeFor (bool updateFileValid) { return updateFileValid ? 1 : 0; }

    /** The registered instance, null while none is initialised. */
    static std::atomic<HidUtil*> m_pinstance;

    /** No thread, no device. Message thread. */
    HidUtil();

    /** finalize, then the watcher's resources. Message thread. */
    virtual ~HidUtil();

    /** Registers this instance, starts keeping the host's device list, takes a matching device
        that is already there (no callback: deviceMatching tells the caller) and starts the watcher
        thread. Returns false and changes nothing when another instance (or this one) is already
        registered, or when index is outside 0 to 2. Message thread. */
    bool initialize (HidHandler* handler, int index);

    /** Ends the watcher thread (waiting without limit), drops the held device without telling the
        handler, releases the device list and unregisters. Afterwards no callback reaches the
        handler. Harmless when called again, or on an instance that was never registered (the
        registered one is left alone). Message thread. */
    void finalize();

    /** True when a device is held. When none is held, takes the first device of the list with the
        device's vendor ID and the selected product ID that this user may open, zeroes the report
        buffer and arms its input reports. Watcher thread, or the controller (message thread right
        after initialize, watcher thread inside its callbacks). */
    bool deviceMatching();

    /** True when no device is held and the last look for one (deviceMatching, or the watcher's
        pass) found a matching device that this user may not open, or that another program holds;
        then *path, *error and *access (when given) are its node, the system's error number and
        which it is (denied or inUse). Any thread. */
    bool deviceDenied (std::string* path = nullptr, int* error = nullptr, zeq::platform::HidAccess* access = nullptr);

    /** Drops the held device: disarms its input, zeroes the report buffer. False when none was
        held. Does not call the handler. Watcher thread, finalize. */
    bool deviceRemoval();

    /** The held device's release number with its four hexadecimal digits read as decimal digits
        (0x0123 gives 123, 0x00A0 gives 100); 0 when none is held. Any thread. */
    int deviceVersion();

    /** The held device's id in the host's list (one appearance of the device); 0 when none is
        held. Any thread. */
    zeq::platform::HidDeviceId deviceId();

    /** Copies the last input report (at most size bytes and at most the report length) to dst and
        returns the count; 0 for a null dst, a size of 0 or no held device. Nothing is cleared.
        Any thread. */
    unsigned long deviceInput (unsigned char* dst, unsigned long size);

    /** Sends one Output report with report ID 0 to the held device, synchronously. False for null
        data, a length of 0, no held device or any error of the platform; no retry. Any thread
        (the transfer worker); it does not block input delivery. */
    bool deviceOutput (const unsigned char* data, unsigned long length);

    /** The host calls this on the message thread after writing a report into the report buffer.
        Reports from a device other than the held one are ignored; the length is cut to 64.
        target, result and refcon are not examined. */
    static void inputCallBack (void* target, int result, void* refcon, zeq::platform::HidDeviceId sender,
                               unsigned int length);

private:
    /** The watcher loop: while running, every 10 ms either checks that the held device is still
        listed (dropping it and calling removalCallBack when not) or looks for one (calling
        matchingCallBack when it finds one). A change of the host's device list starts the next
        pass at once rather than at the end of the 10 ms. */
    void proc() override;

    /** deviceMatching, also telling through *taken (when given) whether this call took the device
        rather than finding it held already. */
    bool holdDevice (bool* taken);

    HidHandler* handler = nullptr;
    int deviceTypeIndex = 0;
    zeq::platform::HidDeviceId heldDevice = 0;                                 // guarded by stateLock
    std::int32_t heldRelease = 0;                                              // guarded by stateLock
    std::array<unsigned char, reportBufferSize> reportBuffer {};               // guarded by stateLock
    std::uint32_t reportLength = 0;                                            // guarded by stateLock
    std::string deniedPath;                                                    // guarded by stateLock; empty when none
    int deniedError = 0;                                                       // guarded by stateLock
    zeq::platform::HidAccess deniedAccess = zeq::platform::HidAccess::granted; // guarded by stateLock
    std::atomic<bool> running { false };
    Signal listChanged; // the host's list changed, or finalize wants the loop to end: wake the loop

    std::shared_ptr<zeq::platform::HidHost> host; // set and cleared under stateLock
    bool registered = false;                      // this instance is m_pinstance
    std::mutex stateLock;

    HidUtil (const HidUtil&) = delete;
    HidUtil& operator= (const HidUtil&) = delete;
};
