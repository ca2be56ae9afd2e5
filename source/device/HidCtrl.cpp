/*
 * Stands between the watcher in HidUtil and the owner's HidHandler, turning each watcher event
 * into stored state before passing it on. Arrivals and removals update connection, id, version and
 * denial flags under stateLock, while input reports only refresh the report copy under inputLock.
 * Where both locks are needed, stateLock is taken first, and both are released before the owner is
 * called, so the owner may query this object from its callbacks.
 */
#include "HidCtrl.h"
#include "HidUtil.h"

#include <algorithm>
#include <cstring>

HidCtrl::HidCtrl() = default;

HidCtrl::~HidCtrl()
{
    finalize();
}

bool HidCtrl::initialize (HidHandler* handlerToUse, bool updateFileValid)
{
    finalize(); // a second call must not leave the first watcher running unowned
    handler = handlerToUse;
    hidUtil = new HidUtil();
    connection = connNone;
    version = 0;
    heldId = 0;
    {
        const std::lock_guard<std::mutex> hold (inputLock);
        std::memset (inputData, 0, sizeof inputData);
        inputLength = 0;
    }

    accessDenied = false;
    deviceInUse = false;

    {
        // The watcher starts inside hidUtil->initialize and may report a device at once; its
        // callbacks wait here until this first finding is stored, then apply their newer one.
        const std::lock_guard<std::mutex> hold (stateLock);
        if (hidUtil->initialize (this, HidUtil::deviceTypeFor (updateFileValid)))
        {
            const bool found = hidUtil->deviceMatching();
            initialLookDone();
            if (found)
            {
                connection = connMatched;
                takeDeviceState();
            }
            else
            {
                connection = connNone;
            }
            takeDeniedState();
            return true;
        }
    }

    // Reached when another HidUtil is already registered. This one never registered, so its own
    // finalize returns at once and the active watcher is left alone.
    finalize();
    return false;
}

void HidCtrl::finalize()
{
    // The watcher ends inside its finalize, before handler is cleared, so no callback can find
    // handler null; input reports come on this thread and none is delivered after it.
    if (hidUtil != nullptr)
    {
        // Called without stateLock, because it waits for the watcher thread: a callback needing
        // that lock would otherwise never end.
        hidUtil->finalize();
        delete hidUtil;
        hidUtil = nullptr;
    }
    handler = nullptr;
}

unsigned long HidCtrl::deviceInput (unsigned char* destination, unsigned long length)
{
    if (destination == nullptr || length == 0)
        return 0;

    // Bytes past the returned count are therefore zero, which takeDeviceState relies on when it
    // copies its whole scratch buffer.
    std::memset (destination, 0, length);
    return hidUtil != nullptr ? hidUtil->deviceInput (destination, length) : 0;
}

bool HidCtrl::setData (const unsigned char* data, unsigned long length)
{
    if (connection == connNone)
        return false;

    // Set before the send, so a removal noticed while the packet is going out already counts as
    // one after sending. A failed send does not set it back.
    connection = connSending;
    return hidUtil != nullptr && hidUtil->deviceOutput (data, length);
}

int HidCtrl::copyInputData (unsigned char* destination, unsigned long size)
{
    const std::lock_guard<std::mutex> hold (inputLock);
    if (destination != nullptr)
        std::memcpy (destination, inputData, std::min (size, inputDataSize));
    // This is the stored length, not the number of bytes copied: with a 64-byte report and a size
    // of 16, 16 bytes are copied and 64 is returned.
    return inputLength;
}

HidCtrl::DeviceState HidCtrl::deviceState()
{
    const std::lock_guard<std::mutex> hold (stateLock);
    return { connection != connNone ? heldId : 0, connection != connNone ? version.load() : 0 };
}

bool HidCtrl::bindDevice (zeq::platform::HidDeviceId expected)
{
    const std::lock_guard<std::mutex> hold (stateLock);
    if (expected == 0 || connection == connNone || heldId != expected)
        return false;
    connection = connSending;
    return true;
}

// The caller holds stateLock. The report is fetched into scratch first, so inputLock is not held
// while HidUtil takes its own lock.
void HidCtrl::takeDeviceState()
{
    heldId = hidUtil->deviceId();
    version = hidUtil->deviceVersion();
    unsigned char scratch[inputDataSize];
    const auto n = deviceInput (scratch, sizeof scratch);
    const std::lock_guard<std::mutex> hold (inputLock);
    std::memcpy (inputData, scratch, sizeof inputData);
    inputLength = static_cast<std::int32_t> (n);
}

void HidCtrl::clearDeviceState()
{
    heldId = 0;
    version = 0;
    const std::lock_guard<std::mutex> hold (inputLock);
    std::memset (inputData, 0, sizeof inputData);
    inputLength = 0;
}

void HidCtrl::takeDeniedState()
{
    std::string path;
    auto why = zeq::platform::HidAccess::granted;
    // False whenever a device is held, which clears the path and both flags; otherwise exactly one
    // flag is set.
    const bool unusable = hidUtil->deviceDenied (&path, nullptr, &why);
    {
        const std::lock_guard<std::mutex> hold (inputLock);
        deniedPath = unusable ? path : std::string();
    }
    accessDenied = unusable && why != zeq::platform::HidAccess::inUse;
    deviceInUse = unusable && why == zeq::platform::HidAccess::inUse;
}

std::string HidCtrl::deviceDenied()
{
    const std::lock_guard<std::mutex> hold (inputLock);
    return deniedPath;
}

void HidCtrl::matchingCallBack()
{
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        connection = connMatched;
        takeDeviceState();
        takeDeniedState();
    }
    handler->matchingCallBack();
}

// Also arrives when only the unusable device changed; connection is then connNone and stays so,
// but the denial state is refreshed.
void HidCtrl::removalCallBack()
{
    bool matched = false;
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        const auto was = connection.load();
        if (was == connSending)
            connection = connNone; // data went to the device that left: look for no other
        else if (was == connMatched)
            connection = hidUtil->deviceMatching() ? connMatched : connNone;

        matched = connection == connMatched;
        if (matched)
            takeDeviceState();
        else
            clearDeviceState();
        takeDeniedState();
    }

    // Uses the local result, since setData on another thread may change connection once the lock
    // is released.
    if (matched)
        handler->matchingCallBack();
    else
        handler->removalCallBack();
}

void HidCtrl::inputCallBack()
{
    unsigned char scratch[inputDataSize];
    const auto n = deviceInput (scratch, sizeof scratch);
    {
        const std::lock_guard<std::mutex> hold (inputLock);
        // Only n bytes are replaced: an 8-byte report after a 64-byte one leaves bytes 8 to 63
        // old, so inputLength marks what is valid.
        std::memcpy (inputData, scratch, n);
        inputLength = static_cast<std::int32_t> (n);
    }
    handler->inputCallBack();
}
