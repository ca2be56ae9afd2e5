// Windows: a HID device that this process may not open for reading and writing is refused with
// ERROR_ACCESS_DENIED (the system holds keyboards and mice exclusively; a device's security
// descriptor may exclude the user). Any other failure (the device has gone meanwhile) is not a
// question of access: the change monitor reports a departure.
#include "hid/HidNodeAccess.h"
#include "hid/native/windows_HidDevice.h"

namespace zeq::platform
{

int hidNodeAccessError (const std::string& path)
{
    const auto device = windows::openHidDevice (path, GENERIC_READ | GENERIC_WRITE, false);
    if (! device.valid() && GetLastError() == ERROR_ACCESS_DENIED)
        return ERROR_ACCESS_DENIED;
    return 0;
}

} // namespace zeq::platform
