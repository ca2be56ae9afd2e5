#include "DeviceSelector.h"

#include <algorithm>

namespace zeq::tool
{
using zeq::platform::HidDeviceInfo;

namespace
{
const std::string portPrefix = "port:";
const std::string serialPrefix = "serial:";
const std::string pathPrefix = "path:";

bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.compare (0, prefix.size(), prefix) == 0;
}
} // namespace

DeviceSelector DeviceSelector::parse (const std::string& text)
{
    if (startsWith (text, portPrefix))
        return { Kind::port, text.substr (portPrefix.size()) };
    if (startsWith (text, serialPrefix))
        return { Kind::serial, text.substr (serialPrefix.size()) };
    if (startsWith (text, pathPrefix))
        return { Kind::path, text.substr (pathPrefix.size()) };
    return { Kind::path, text };
}

DeviceSelector DeviceSelector::naming (const HidDeviceInfo& device)
{
    if (! device.port.empty())
        return { Kind::port, device.port };
    if (! device.serial.empty())
        return { Kind::serial, device.serial };
    return { Kind::path, device.path };
}

std::string DeviceSelector::text() const
{
    switch (kind)
    {
        case Kind::port: return portPrefix + value;
        case Kind::serial: return serialPrefix + value;
        case Kind::path: break;
    }
    return value;
}

bool DeviceSelector::matches (const HidDeviceInfo& device) const
{
    switch (kind)
    {
        case Kind::port: return ! device.port.empty() && device.port == value;
        case Kind::serial: return ! device.serial.empty() && device.serial == value;
        case Kind::path: break;
    }
    return device.path == value;
}

Selection selectDevices (const std::vector<HidDeviceInfo>& attached, const std::vector<std::string>& selectors)
{
    Selection selection;
    if (selectors.empty())
    {
        selection.devices = attached;
        return selection;
    }
    std::vector<bool> chosen (attached.size(), false);
    for (const auto& text : selectors)
    {
        const auto selector = DeviceSelector::parse (text);
        const auto matching = std::count_if (attached.begin(), attached.end(),
                                             [&] (const HidDeviceInfo& d) { return selector.matches (d); });
        if (matching != 1 && selection.problem.empty())
        {
            selection.noneMatched = matching == 0;
            selection.problem = "--device " + text + " matches "
                                + (matching == 0 ? std::string ("no ZEQ-470")
                                                 : std::to_string (matching) + " ZEQ-470s");
        }
        for (std::size_t i = 0; i < attached.size(); ++i)
            chosen[i] = chosen[i] || (matching == 1 && selector.matches (attached[i]));
    }
    if (! selection.problem.empty())
        return selection;
    for (std::size_t i = 0; i < attached.size(); ++i)
        if (chosen[i])
            selection.devices.push_back (attached[i]);
    return selection;
}

std::string deviceLabel (const HidDeviceInfo& device)
{
    return device.port.empty() ? device.path : device.port;
}

bool isSameDevice (const HidDeviceInfo& a, const HidDeviceInfo& b)
{
    const bool bothPorts = ! a.port.empty() && ! b.port.empty();
    const bool bothSerials = ! a.serial.empty() && ! b.serial.empty();
    if (! bothPorts && ! bothSerials)
        return false;
    return (! bothPorts || a.port == b.port) && (! bothSerials || a.serial == b.serial);
}

} // namespace zeq::tool
