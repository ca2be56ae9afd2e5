// Windows: a HID device that this process may not open for reading and writing is refused with
// ERROR_ACCESS_DENIED (the system holds keyboards and mice exclusively; a device's security
// descriptor may exclude the user); one that another program opened without sharing it, with
// ERROR_SHARING_VIOLATION: it is in use. Any other failure (the device has gone meanwhile) is not a
// question of access: the change monitor reports a departure.
#include "hid/HidNodeAccess.h"
#include "hid/native/windows_HidDevice.h"

namespace zeq::platform
{

int hidNodeAccessError (const std::string& path)
{
    const auto device = windows::openHidDevice (path, GENERIC_READ | GENERIC_WRITE, false);
    if (device.valid())
        return 0;
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? static_cast<int> (error) : 0;
}

bool hidNodeErrorMeansInUse (int error)
{
    // Another program opened the device without sharing it.
    return error == ERROR_SHARING_VIOLATION;
}

} // namespace zeq::platform
