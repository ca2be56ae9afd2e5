#include "ChosenDeviceHost.h"

namespace zeq::tool
{
using zeq::platform::HidDeviceId;
using zeq::platform::HidDeviceInfo;

ChosenDeviceHost::ChosenDeviceHost (std::shared_ptr<zeq::platform::HidHost> host, HidDeviceId device)
    : inner (std::move (host)),
      chosen (device)
{
    inner->setListListener ([this] { notifyListChanged(); });
}

ChosenDeviceHost::~ChosenDeviceHost()
{
    inner->setListListener (nullptr);
}

void ChosenDeviceHost::buildDeviceList()
{
    inner->buildDeviceList();
}
void ChosenDeviceHost::watchAccessOf (std::int32_t vendorID, std::int32_t productID)
{
    inner->watchAccessOf (vendorID, productID);
}
void ChosenDeviceHost::watchAccessOnlyAtPort (const std::string& port)
{
    inner->watchAccessOnlyAtPort (port);
}
void ChosenDeviceHost::releaseDeviceList()
{
    inner->disarmInput (chosen);
}

HidDeviceInfo ChosenDeviceHost::chosenFrom (HidDeviceInfo d)
{
    // Stops at the chosen id or at the end marker, id 0. With inner ids 3, 5, 8 and 5 chosen,
    // firstDevice skips 3 and gives 5; nextDevice (5) starts at 8, runs to the end and gives id 0.
    while (d.id != 0 && d.id != chosen)
        d = inner->nextDevice (d.id);
    return d;
}

HidDeviceInfo ChosenDeviceHost::firstDevice()
{
    return chosenFrom (inner->firstDevice());
}

HidDeviceInfo ChosenDeviceHost::nextDevice (HidDeviceId previous)
{
    return chosenFrom (inner->nextDevice (previous));
}

bool ChosenDeviceHost::isValidDevice (HidDeviceId device)
{
    return inner->isValidDevice (device);
}

bool ChosenDeviceHost::armInput (HidDeviceId device, unsigned char* buffer, std::size_t bufferSize,
                                 zeq::platform::HidInputCallback callback, void* target, void* refcon,
                                 std::mutex* bufferGuard)
{
    return inner->armInput (device, buffer, bufferSize, callback, target, refcon, bufferGuard);
}

void ChosenDeviceHost::disarmInput (HidDeviceId device)
{
    inner->disarmInput (device);
}

int ChosenDeviceHost::sendOutputReport (HidDeviceId device, unsigned char reportID, const unsigned char* data,
                                        std::size_t length)
{
    return inner->sendOutputReport (device, reportID, data, length);
}

} // namespace zeq::tool
