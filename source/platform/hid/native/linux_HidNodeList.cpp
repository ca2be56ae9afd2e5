// Linux: the node list through hidapi's enumeration, which its hidraw backend makes from udev.
#include "hid/HidNodeList.h"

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
        found.push_back ({ path, entry->vendor_id, entry->product_id, entry->release_number });
    }
    hid_free_enumeration (all);
    return found;
}

} // namespace zeq::platform
