// Windows: what the HID node list, change monitor, access check, report source and sink share.
#pragma once

#include "hid/HidNodeList.h"

#include <windows.h>

#include <string>
#include <vector>

namespace zeq::platform::windows
{

/** A HID device interface's path as the host lists it: UTF-8 and in lower case. Windows compares
    these paths without regard to case, and spells one device's path differently in SetupAPI's
    enumeration and in its arrival notice, so the host's comparisons need one spelling. Pure. */
std::string listedPath (const wchar_t* systemPath);

/** The path as Windows takes it (UTF-16). Pure. */
std::wstring systemPath (const std::string& listedPath);

/** An owned kernel handle, closed when the holder goes; INVALID_HANDLE_VALUE or null when none. */
class Handle
{
public:
    Handle() = default;
    explicit Handle (HANDLE h)
        : handle (h)
    {
    }
    ~Handle() { reset(); }

    Handle (Handle&& other) noexcept
        : handle (other.release())
    {
    }
    Handle& operator= (Handle&& other) noexcept
    {
        reset (other.release());
        return *this;
    }

    HANDLE get() const { return handle; }
    bool valid() const { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    HANDLE release()
    {
        const HANDLE h = handle;
        handle = INVALID_HANDLE_VALUE;
        return h;
    }
    void reset (HANDLE h = INVALID_HANDLE_VALUE);

private:
    HANDLE handle = INVALID_HANDLE_VALUE;

    Handle (const Handle&) = delete;
    Handle& operator= (const Handle&) = delete;
};

/** Opens the HID device at path with the given access (0 only asks questions of the device),
    shared for reading and writing with other openers; with overlapped, for overlapped I/O. An
    invalid handle when it cannot be opened (GetLastError says why). Any thread. */
Handle openHidDevice (const std::string& path, DWORD access, bool overlapped);

/** Reads the device's vendor ID, product ID and version number (bcdDevice) into node, asking the
    device opened without access rights. False when it cannot be opened or asked. Any thread. */
bool readHidAttributes (const std::string& path, HidNode& node);

/** The device's USB serial number string (UTF-8), asked of the device opened without access
    rights (HidD_GetSerialNumberString); empty when it has none or cannot be asked. Any thread. */
std::string readHidSerial (const std::string& path);

/** Where the device is plugged: the location path of the USB device above the HID interface
    (SPDRP_LOCATION_PATHS), read from SetupAPI without opening anything; empty when the system
    gives none (Wine gives none). Any thread. */
std::string readUsbPort (const std::string& path);

/** The port among the location paths of a HID interface's ancestors, nearest first (each entry
    the ancestor's first location path, or empty): the first that names a USB device, not one of
    its interfaces (a composite device's interface ends in "#USBMI(n)"), e.g.
    "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)". Empty when none does. Pure. */
std::string usbPortAmong (const std::vector<std::wstring>& ancestorLocations);

/** The lengths of the device's Input and Output reports, the report ID byte included, as its
    report descriptor declares them; false when the device cannot be asked. */
bool readReportLengths (HANDLE device, std::size_t& inputLength, std::size_t& outputLength);

} // namespace zeq::platform::windows
