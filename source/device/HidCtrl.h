// The device controller: between the updater screen and the device watcher.
#pragma once

#include "HidHandler.h"
#include "hid/HidHost.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class HidUtil;

/** Owns the device watcher, keeps the connection state, the device's version and a copy of its
    last input report, and passes the watcher's events on to its owner, always after updating
    those fields. Sending is allowed only while a device is connected and marks the connection as
    one on which data has gone out: a later removal of that device is then reported as a removal
    even when a second matching device is present.

    Threads: construct, initialize, finalize and destroy on the message thread. The owner's
    matchingCallBack and removalCallBack run on the watcher thread, its inputCallBack on the
    message thread. setData runs on any thread (the transfer worker), but never concurrently with
    finalize or destruction: stop the worker first. No lock is held while the owner is called.

    The connection state is written by initialize (its own first look for the device) and by the
    watcher's callbacks; one lock orders them, so a device the watcher reports while initialize
    looks is never overwritten by initialize's older finding. */
class HidCtrl : public HidHandler
{
public:
    /** Connection states. */
    enum
    {
        connNone = 0,    ///< no device
        connMatched = 1, ///< a matching device is present, nothing sent to it yet
        connSending = 2  ///< a matching device is present and setData has sent to it
    };

    /** Bytes of inputData. */
    static constexpr unsigned long inputDataSize = 256;

    /** All fields zero or null; no watcher yet. */
    HidCtrl();

    /** finalize. */
    virtual ~HidCtrl();

    /** Creates and starts the watcher. With a valid update file it looks for the device (its
        product ID); with an invalid one for a product ID the device does not have, so the device
        is never reported (HidUtil::deviceTypeFor). A device already plugged in is known when this
        returns (connection, version, input copy); the owner may additionally receive a
        matchingCallBack for it from the watcher thread. Returns false, after finalize, when the
        watcher cannot start because another one is active. */
    bool initialize (HidHandler* handler, bool updateFileValid);

    /** Stops and deletes the watcher and clears handler and hidUtil; no callback reaches the owner
        after it returns. connection, version and the input copy are left as they are. Harmless
        when called again. */
    void finalize();

    /** Zero-fills length bytes of destination, then copies the watcher's last input report into it
        (at most length bytes) and returns the count; 0 for a null destination, a length of 0 or
        no watcher. Any thread. */
    unsigned long deviceInput (unsigned char* destination, unsigned long length);

    /** Sends one 1024-byte packet (any length) as an Output report. With no device connected
        returns false and sends nothing; otherwise sets connection to connSending first, then
        returns whether the report went out. */
    bool setData (const unsigned char* data, unsigned long length);

    /** Copies up to size bytes of inputData under the lock that guards it and returns inputLength
        at that moment; for readers that may race with a callback on the other thread. */
    int copyInputData (unsigned char* destination, unsigned long size);

    /** From the watcher (see the class notes). */
    void removalCallBack() override;
    void matchingCallBack() override;
    void inputCallBack() override;

    /** The connected device, as the screen shows it: which appearance of it (its id in the
        host's list; a device plugged in again is another one) and its version. */
    struct DeviceState
    {
        zeq::platform::HidDeviceId id = 0; ///< 0 when no device is connected
        std::int32_t version = 0;          ///< as version below; 0 when none

        bool operator== (const DeviceState& other) const { return id == other.id && version == other.version; }
        bool operator!= (const DeviceState& other) const { return ! (*this == other); }
    };

    /** The connected device's id and version, read together, so that a version never comes with
        another device's id. Any thread; it takes the lock that orders the watcher's callbacks,
        which is never held while this object calls out, so the caller may hold a lock of its own. */
    DeviceState deviceState();

    /** Commits the connection to the device whose id is expected (from deviceState): when that
        device is the one connected, it is from now on held as one to which data has gone out (a
        removal of it is reported as a removal, and no other device takes its place), and true is
        returned; otherwise nothing changes and false is returned. The owner calls it when the
        user confirms an update of the device it showed, before anything is sent. Any thread. */
    bool bindDevice (zeq::platform::HidDeviceId expected);

    /** The node of a matching device that this user may not open, or that another program holds,
        while no device is connected (see accessDenied and deviceInUse); empty otherwise. Any
        thread. */
    std::string deviceDenied();

    //==============================================================================
    // Public data, read by the owner.
    HidHandler* handler = nullptr;                     ///< the owner; null before initialize and after finalize
    HidUtil* hidUtil = nullptr;                        ///< owned; null before initialize and after finalize
    std::atomic<std::int32_t> connection { connNone }; ///< connNone, connMatched or connSending
    std::atomic<std::int32_t> version { 0 };           ///< release 0x0123 gives 123; 0 when no device
    unsigned char inputData[inputDataSize] {};         ///< the device's last input report
    std::atomic<std::int32_t> inputLength { 0 };       ///< valid bytes of inputData, at most 64

    /** True while no device is connected and a matching device is there that this user may not
        open (no rule grants it): the owner says so instead of "not connected". Updated before
        each callback reaches the owner. */
    std::atomic<bool> accessDenied { false };

    /** True while no device is connected and a matching device is there that another program of
        the updater holds (updating it, or open in the updater's window): the owner says so
        instead of "not connected". Updated before each callback reaches the owner. */
    std::atomic<bool> deviceInUse { false };

protected:
    /** Called by initialize between its own look for the device and storing what it found, with
        the watcher already running. Does nothing; a test overrides it to let the watcher report a
        device in between. */
    virtual void initialLookDone() {}

private:
    /** Refills version and the input copy from the held device. */
    void takeDeviceState();

    /** Clears version and the input copy. */
    void clearDeviceState();

    /** Takes the watcher's word on a matching device this user may not open. */
    void takeDeniedState();

    std::mutex inputLock; // guards inputData and deniedPath against the other callback thread
    std::mutex stateLock; // orders initialize's first look with the watcher's callbacks
    std::string deniedPath;
    zeq::platform::HidDeviceId heldId = 0; // the connected device's id; under stateLock

    HidCtrl (const HidCtrl&) = delete;
    HidCtrl& operator= (const HidCtrl&) = delete;
};
