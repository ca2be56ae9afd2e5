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
    // Only the device being updated has its access checked, and it is held for this program
    // while this watcher holds it: no other program of ours can send to it meanwhile.
    selected->watchAccessOf (zeq::device::vendorID, HidDeviceType[deviceTypeIndex]);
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
    deniedAccess = zeq::platform::HidAccess::granted;
    // A device that may not be opened (yet), or that another program holds, is not taken: it
    // could never answer, or would answer that program too. The first such one is remembered so
    // the owner can say why no device is usable.
    auto remember = [this] (const HidDeviceInfo& device, zeq::platform::HidAccess access) {
        if ((access == zeq::platform::HidAccess::denied || access == zeq::platform::HidAccess::inUse)
            && deniedPath.empty())
        {
            deniedPath = device.path.empty() ? std::string ("?") : device.path;
            deniedError = device.accessError;
            deniedAccess = access;
        }
    };
    for (HidDeviceInfo device = host->firstDevice(); device.id != 0; device = host->nextDevice (device.id))
    {
        if (device.vendorID != zeq::device::vendorID || device.productID != wantedProduct)
            continue;

        if (device.access != zeq::platform::HidAccess::granted)
        {
            remember (device, device.access);
            continue;
        }

        reportBuffer.fill (0);
        reportLength = 0;
        // Arming takes the device for this program; another program may have taken it first.
        if (! host->armInput (device.id, reportBuffer.data(), reportBuffer.size(), &HidUtil::inputCallBack, this, this,
                              &stateLock))
        {
            remember (device, zeq::platform::HidAccess::inUse);
            continue;
        }

        deniedPath.clear();
        deniedError = 0;
        deniedAccess = zeq::platform::HidAccess::granted;
        heldDevice = device.id;
        heldRelease = device.releaseNumber;
        if (taken != nullptr)
            *taken = true;
        return true;
    }
    return false;
}

bool HidUtil::deviceDenied (std::string* path, int* error, zeq::platform::HidAccess* access)
{
    const std::lock_guard<std::mutex> hold (stateLock);
    if (heldDevice != 0 || deniedPath.empty())
        return false;
    if (path != nullptr)
        *path = deniedPath;
    if (error != nullptr)
        *error = deniedError;
    if (access != nullptr)
        *access = deniedAccess;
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

zeq::platform::HidDeviceId HidUtil::deviceId()
{
    const std::lock_guard<std::mutex> hold (stateLock);
    return heldDevice;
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

bool HidUtil::deviceOutput (const unsigned char* data, unsigned long length)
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
    std::string reportedDenied; // the unusable device the handler last heard of (as a removal), and why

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
                auto why = zeq::platform::HidAccess::granted;
                if (deviceDenied (&denied, nullptr, &why))
                    denied += why == zeq::platform::HidAccess::inUse ? " (in use)" : " (denied)";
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
