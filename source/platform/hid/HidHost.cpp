/*
 * Chooses the process-wide HID host, where an installed one wins over a native one built on first
 * demand, and passes list changes to a single listener.
 */
#include "hid/HidHost.h"

namespace zeq::platform
{
namespace
{
std::mutex selectionLock;
std::shared_ptr<HidHost> installed;
std::shared_ptr<HidHost> native;
} // namespace

void HidHost::setListListener (ListListener listener)
{
    const std::lock_guard<std::mutex> hold (listenerLock);
    listListener = std::move (listener);
}

void HidHost::notifyListChanged()
{
    const std::lock_guard<std::mutex> hold (listenerLock);
    // Called with listenerLock held, so setListListener waits for a running call to end before it
    // swaps the listener.
    if (listListener)
        listListener();
}

std::shared_ptr<HidHost> hidHost()
{
    const std::lock_guard<std::mutex> hold (selectionLock);
    if (installed != nullptr)
        return installed;
    if (native == nullptr)
        native = createNativeHidHost();
    return native;
}

void installHidHost (std::shared_ptr<HidHost> host)
{
    const std::lock_guard<std::mutex> hold (selectionLock);
    installed = std::move (host);
}

} // namespace zeq::platform
