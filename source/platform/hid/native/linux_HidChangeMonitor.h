// Linux: what the change monitor reads of a new hidraw node beyond its udev event.
#pragma once

#include "hid/HidChangeMonitor.h"

#include <string>

namespace zeq::platform
{

/** Fills the identity of change (vendor, product, release number, identified) from the sysfs
    folder of a hidraw node (…/<usb device>/<interface>/<hid device>/hidraw/hidrawN): HID_ID of
    the HID device, and bcdDevice of the USB device for the USB bus (0 for other buses).
    identified stays false when they cannot be read. Reads only the files it names; any thread. */
void identifyHidrawNode (const std::string& syspath, HidChange& change);

} // namespace zeq::platform
