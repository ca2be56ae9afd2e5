// Linux: what the change monitor reads of a new hidraw node beyond its udev event.
#pragma once

#include "hid/HidChangeMonitor.h"

#include <string>

namespace zeq::platform
{

/** Fills the identity of change (vendor, product, release number, identified; port and serial)
    from the sysfs folder of a hidraw node (…/<usb device>/<interface>/<hid device>/hidraw/hidrawN):
    HID_ID of the HID device, and for the USB bus the USB device's bcdDevice, its name (the port
    path, e.g. "1-2.3") and its serial string (0 and empty for other buses). identified stays false
    when the numbers cannot be read. Reads only the files it names; any thread. */
void identifyHidrawNode (const std::string& syspath, HidChange& change);

/** The sysfs folder of the hidraw node at devnode (/dev/hidrawN): /sys/class/hidraw/hidrawN as
    it resolves; empty when there is none. */
std::string hidrawSyspath (const std::string& devnode);

} // namespace zeq::platform
