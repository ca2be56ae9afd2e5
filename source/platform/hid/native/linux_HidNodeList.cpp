// Linux: the node list through hidapi's enumeration, which its hidraw backend makes from udev;
// where each device is plugged, and its serial string, from sysfs.
#include "hid/HidNodeList.h"
#include "hid/native/linux_HidChangeMonitor.h"

#include <hidapi.h>

#include <algorithm>

namespace zeq::platform
{

std::vector<HidNode> listHidNodes()
{
    std::vector<HidNode> found;
    hid_device_info* all = hid_enumerate (0, 0); // initialises hidapi on first use
    for (auto* entry = all; entry != nullptr; entry = entry->next)
    {
        if (entry->path == nullptr)
            continue;
        const std::string path (entry->path);
        // One node may be listed once per top-level collection: keep its first entry.
        if (std::any_of (found.begin(), found.end(), [&] (const HidNode& n) { return n.path == path; }))
            continue;
        HidNode node { path, entry->vendor_id, entry->product_id, entry->release_number };
        // Where it is plugged and its serial string, as the change monitor reads them for a new
        // node: from the node's USB device in sysfs.
        HidChange identity;
        if (const auto syspath = hidrawSyspath (path); ! syspath.empty())
            identifyHidrawNode (syspath, identity);
        node.port = identity.port;
        node.serial = identity.serial;
        found.push_back (std::move (node));
    }
    hid_free_enumeration (all);
    return found;
}

} // namespace zeq::platform
