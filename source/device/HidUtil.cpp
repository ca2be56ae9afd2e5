#include "HidUtil.h"

#include "DeviceIds.h"
#include "Version.h"

#include <algorithm>
#include <cstring>

using zeq::platform::HidDeviceId;
using zeq::platform::HidDeviceInfo;

const std::int32_t HidUtil::HidDeviceType[3] = { 0, zeq::device::productID, 0 };
std::atomic<HidUtil*> HidUtil::m_pinstance { nullptr };

HidUtil::HidUtil() = default;

HidUtil::~HidUtil()
{
    finalize();
}

bool HidUtil::initialize (HidHandler* handlerToUse, int index)
{
    if (index < 0 || index > 2)
        return false;

    HidUtil* expected = nullptr;
    if (! m_pinstance.compare_exchange_strong (expected, this))
        return false;

    registered = true;
    handler = handlerToUse;
    deviceTypeIndex = index;
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        heldDevice = 0;
        heldRelease = 0;
    }

    auto selected = zeq::platform::hidHost();
    selected->buildDeviceList();
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        host = selected;
    }

    // A device's arrival or departure wakes the loop at once instead of at its next poll.
    selected->setListListener ([this] { listChanged.signal(); });

    // A device present from the start is taken here, before the watcher runs: the owner learns of
    // it from its own deviceMatching right after this returns, not also from a callback that
    // races with that look. The watcher reports what changes from here on.
    holdDevice (nullptr);

    running = true;
    startProc();
    return true;
}

void HidUtil::finalize()
{
    if (! registered)
        return;

    // End the loop before dropping the device, so a pass under way cannot take it again.
    running = false;
    listChanged.signal();
    stopProc (-1);

    deviceRemoval();
    std::shared_ptr<zeq::platform::HidHost> released;
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        released.swap (host);
    }
    released->setListListener (nullptr);
    released->releaseDeviceList();

    registered = false;
    handler = nullptr;
    m_pinstance = nullptr;
}

bool HidUtil::deviceMatching()
{
    return holdDevice (nullptr);
}

bool HidUtil::holdDevice (bool* taken)
{
    if (taken != nullptr)
        *taken = false;

    const std::lock_guard<std::mutex> hold (stateLock);
    if (heldDevice != 0)
        return true;
    if (host == nullptr)
        return false;

    const std::int32_t wantedProduct = HidDeviceType[deviceTypeIndex];
    deniedPath.clear();
    deniedError = 0;
    for (HidDeviceInfo device = host->firstDevice(); device.id != 0; device = host->nextDevice (device.id))
    {
        if (device.vendorID != zeq::device::vendorID || device.productID != wantedProduct)
            continue;

        // A device that may not be opened (yet) is not taken: it could never answer. The first
        // denied one is remembered so the owner can say why no device is usable.
        if (device.access != zeq::platform::HidAccess::granted)
        {
            if (device.access == zeq::platform::HidAccess::denied && deniedPath.empty())
            {
                deniedPath = device.path.empty() ? std::string ("?") : device.path;
                deniedError = device.accessError;
            }
            continue;
        }

        deniedPath.clear();
        deniedError = 0;
        heldDevice = device.id;
        heldRelease = device.releaseNumber;
        reportBuffer.fill (0);
        reportLength = 0;
        // A device whose input cannot be armed is still held; it just delivers no reports.
        host->armInput (device.id, reportBuffer.data(), reportBuffer.size(), &HidUtil::inputCallBack,
                        this, this, &stateLock);
        if (taken != nullptr)
            *taken = true;
        return true;
    }
    return false;
}

bool HidUtil::deviceDenied (std::string* path, int* error)
{
    const std::lock_guard<std::mutex> hold (stateLock);
    if (heldDevice != 0 || deniedPath.empty())
        return false;
    if (path != nullptr)
        *path = deniedPath;
    if (error != nullptr)
        *error = deniedError;
    return true;
}

bool HidUtil::deviceRemoval()
{
    const std::lock_guard<std::mutex> hold (stateLock);
    if (heldDevice == 0)
        return false;

    host->disarmInput (heldDevice);
    heldDevice = 0;
    heldRelease = 0;
    reportBuffer.fill (0);
    reportLength = 0;
    return true;
}

int HidUtil::deviceVersion()
{
    const std::lock_guard<std::mutex> hold (stateLock);
    if (heldDevice == 0)
        return 0;

    return zeq::versionOfRelease (heldRelease);
}

unsigned long HidUtil::deviceInput (unsigned char* dst, unsigned long size)
{
    if (dst == nullptr || size == 0)
        return 0;

    const std::lock_guard<std::mutex> hold (stateLock);
    if (heldDevice == 0)
        return 0;

    const unsigned long n = std::min<unsigned long> (size, reportLength);
    std::memcpy (dst, reportBuffer.data(), n);
    return n;
}

bool HidUtil::deviceOutput (unsigned char* data, unsigned long length)
{
    if (data == nullptr || length == 0)
        return false;

    HidDeviceId device = 0;
    std::shared_ptr<zeq::platform::HidHost> hostToUse;
    {
        const std::lock_guard<std::mutex> hold (stateLock);
        device = heldDevice;
        hostToUse = host;
    }
    if (device == 0 || hostToUse == nullptr)
        return false;

    return hostToUse->sendOutputReport (device, 0, data, length) == 0;
}

void HidUtil::inputCallBack (void*, int, void*, HidDeviceId sender, unsigned int length)
{
    HidUtil* self = m_pinstance.load();
    if (self == nullptr)
        return;

    HidHandler* handlerToCall = nullptr;
    {
        const std::lock_guard<std::mutex> hold (self->stateLock);
        if (self->heldDevice == 0 || sender != self->heldDevice)
            return;
        self->reportLength = std::min<std::uint32_t> (length, reportBufferSize);
        handlerToCall = self->handler;
    }
    if (handlerToCall != nullptr)
        handlerToCall->inputCallBack();
}

void HidUtil::proc()
{
    std::string reportedDenied; // the denied device the handler last heard of (as a removal)

    while (running)
    {
        HidDeviceId held = 0;
        {
            const std::lock_guard<std::mutex> hold (stateLock);
            held = heldDevice;
        }

        if (held != 0)
        {
            if (! host->isValidDevice (held) && deviceRemoval())
                handler->removalCallBack();
        }
        else
        {
            // Only a device this pass takes is reported. The controller's own first match on the
            // message thread may take it between the check above and this call; that device is
            // known to the owner without a callback, and a late one would reach it as a second
            // arrival (during a transfer, a wake-up with an empty reply).
            bool taken = false;
            if (holdDevice (&taken))
            {
                reportedDenied.clear();
                if (taken)
                    handler->matchingCallBack();
            }
            else
            {
                std::string denied;
                deviceDenied (&denied);
                if (denied != reportedDenied)
                {
                    reportedDenied = denied;
                    handler->removalCallBack();
                }
            }
        }

        // At most one poll period until the next pass; a change of the device list ends the
        // wait early, so a device is seen as soon as the host lists it.
        listChanged.wait (pollPeriodMs);
    }
}
