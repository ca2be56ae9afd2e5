#include "DeviceSession.h"

namespace zeq::tool
{

DeviceSession::DeviceSession (std::shared_ptr<zeq::platform::HidHost> h, zeq::platform::HidDeviceId d)
    : host (std::move (h)), device (d)
{
}

DeviceSession::~DeviceSession()
{
    close();
}

bool DeviceSession::open()
{
    chosen = std::make_shared<ChosenDeviceHost> (host, device);
    zeq::platform::installHidHost (chosen);
    ctrl = std::make_unique<HidCtrl>();
    // Selector 1: the update file is valid, so the watcher looks for the device's product ID.
    return ctrl->initialize (this, 1);
}

void DeviceSession::close()
{
    if (ctrl == nullptr)
        return;
    ctrl->finalize();
    ctrl.reset();
    zeq::platform::installHidHost (host);
    chosen.reset();
}

bool DeviceSession::connected() const
{
    return ctrl != nullptr && ctrl->connection.load() != HidCtrl::connNone;
}

int DeviceSession::version() const
{
    return ctrl != nullptr ? ctrl->version.load() : 0;
}

void DeviceSession::beginTransfer()
{
    event = DeviceEvent::none;
    goneSinceFound = false;
    transferring = true;
}

DeviceEvent DeviceSession::takeEvent()
{
    return event.exchange (DeviceEvent::none);
}

void DeviceSession::removalCallBack()
{
    if (! transferring)
        return;
    goneSinceFound = true;
    event = DeviceEvent::removed;
    replies.clearAndWake();
}

void DeviceSession::matchingCallBack()
{
    // Once data has gone out, a device is found again only after its removal was reported. A
    // found with no removal before it is the watcher's late report of the device the controller
    // already holds (its first pass took it while initialize looked): nothing changed for the
    // exchange, and waking it would throw the device's reply away.
    if (! transferring || ! goneSinceFound.exchange (false))
        return;
    event = DeviceEvent::found;
    replies.clearAndWake();
}

void DeviceSession::inputCallBack()
{
    replies.takeReport (*ctrl, transferring.load());
}

} // namespace zeq::tool
