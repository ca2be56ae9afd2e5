#include "hid/native/windows_HidDevice.h"

#include <cfgmgr32.h>
#include <setupapi.h>

// MinGW-w64's hid.dll headers declare no C linkage of their own.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <cwchar>

namespace zeq::platform::windows
{
namespace
{
/** UTF-16 to UTF-8; unpaired surrogates become U+FFFD. */
std::string utf8Of (const wchar_t* text, std::size_t length)
{
    const int bytes = WideCharToMultiByte (CP_UTF8, 0, text, static_cast<int> (length), nullptr, 0, nullptr, nullptr);
    std::string result (static_cast<std::size_t> (bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte (CP_UTF8, 0, text, static_cast<int> (length), result.data(), bytes, nullptr, nullptr);
    return result;
}

/** How far up from the HID interface the USB device is looked for: the HID collection's parent is
    the USB device, or a composite device's interface whose parent is the device. */
constexpr int ancestorsLookedAt = 4;

/** The first location path of the device node, or empty. */
std::wstring firstLocationPath (HDEVINFO set, DEVINST node)
{
    wchar_t id[MAX_DEVICE_ID_LEN + 1] {};
    if (CM_Get_Device_IDW (node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
        return {};
    SP_DEVINFO_DATA info {};
    info.cbSize = sizeof (info);
    if (! SetupDiOpenDeviceInfoW (set, id, nullptr, 0, &info))
        return {};
    // A REG_MULTI_SZ: the paths one after another, each ended by a NUL, then a NUL.
    wchar_t paths[1024] {};
    DWORD type = 0;
    if (! SetupDiGetDeviceRegistryPropertyW (set, &info, SPDRP_LOCATION_PATHS, &type, reinterpret_cast<BYTE*> (paths),
                                             sizeof (paths) - 2 * sizeof (wchar_t), nullptr)
        || type != REG_MULTI_SZ)
        return {};
    return paths;
}

/** The device node of the HID interface at path, in set; false when the interface is not there. */
bool interfaceNode (HDEVINFO set, const std::string& path, DEVINST& node)
{
    SP_DEVICE_INTERFACE_DATA interfaceData {};
    interfaceData.cbSize = sizeof (interfaceData);
    if (! SetupDiOpenDeviceInterfaceW (set, systemPath (path).c_str(), 0, &interfaceData))
        return false;
    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailW (set, &interfaceData, nullptr, 0, &required, nullptr);
    if (required < sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return false;
    std::vector<unsigned char> detailBuffer (required, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*> (detailBuffer.data());
    detail->cbSize = sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA info {};
    info.cbSize = sizeof (info);
    if (! SetupDiGetDeviceInterfaceDetailW (set, &interfaceData, detail, required, nullptr, &info))
        return false;
    node = info.DevInst;
    return true;
}
} // namespace

std::string listedPath (const wchar_t* path)
{
    std::wstring lower (path);
    if (! lower.empty())
        CharLowerBuffW (lower.data(), static_cast<DWORD> (lower.size()));
    return utf8Of (lower.data(), lower.size());
}

std::wstring systemPath (const std::string& path)
{
    const int units = MultiByteToWideChar (CP_UTF8, 0, path.data(), static_cast<int> (path.size()), nullptr, 0);
    std::wstring result (static_cast<std::size_t> (units > 0 ? units : 0), L'\0');
    if (units > 0)
        MultiByteToWideChar (CP_UTF8, 0, path.data(), static_cast<int> (path.size()), result.data(), units);
    return result;
}

// Closes the old handle before keeping the new one. Moving a Handle onto itself works too, since
// release() has already emptied it when this runs.
void Handle::reset (HANDLE h)
{
    if (valid())
        CloseHandle (handle);
    handle = h;
}

Handle openHidDevice (const std::string& path, DWORD access, bool overlapped)
{
    return Handle (CreateFileW (systemPath (path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr));
}

bool readHidAttributes (const std::string& path, HidNode& node)
{
    // Without read or write access the open also succeeds for devices the system keeps to itself,
    // such as keyboards.
    const Handle device = openHidDevice (path, 0, false);
    if (! device.valid())
        return false;

    HIDD_ATTRIBUTES attributes {};
    // hid.dll expects the structure's size to be filled in before the call.
    attributes.Size = sizeof (attributes);
    if (! HidD_GetAttributes (device.get(), &attributes))
        return false;

    node.path = path;
    node.vendorID = attributes.VendorID;
    node.productID = attributes.ProductID;
    node.releaseNumber = attributes.VersionNumber;
    return true;
}

std::string readHidSerial (const std::string& path)
{
    const Handle device = openHidDevice (path, 0, false);
    if (! device.valid())
        return {};
    // USB string descriptors hold at most 126 UTF-16 units; the call wants a buffer of bytes.
    wchar_t serial[128] {};
    if (! HidD_GetSerialNumberString (device.get(), serial, sizeof (serial) - sizeof (wchar_t)))
        return {};
    return utf8Of (serial, std::wcslen (serial));
}

std::string readUsbPort (const std::string& path)
{
    const HDEVINFO set = SetupDiCreateDeviceInfoList (nullptr, nullptr);
    if (set == INVALID_HANDLE_VALUE)
        return {};
    std::vector<std::wstring> locations;
    DEVINST node = 0;
    if (interfaceNode (set, path, node))
    {
        DEVINST parent = 0;
        for (int i = 0; i < ancestorsLookedAt && CM_Get_Parent (&parent, node, 0) == CR_SUCCESS; ++i)
        {
            node = parent;
            locations.push_back (firstLocationPath (set, node));
        }
    }
    SetupDiDestroyDeviceInfoList (set);
    return usbPortAmong (locations);
}

std::string usbPortAmong (const std::vector<std::wstring>& ancestorLocations)
{
    for (const auto& location : ancestorLocations)
    {
        if (location.empty())
            continue;
        const auto lastStep = location.substr (location.rfind (L'#') + 1);
        if (lastStep.rfind (L"USBMI(", 0) == 0)
            continue; // an interface of a composite device: its device is further up
        return utf8Of (location.data(), location.size());
    }
    return {};
}

bool readReportLengths (HANDLE device, std::size_t& inputLength, std::size_t& outputLength)
{
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (! HidD_GetPreparsedData (device, &preparsed))
        return false;

    HIDP_CAPS caps {};
    const bool known = HidP_GetCaps (preparsed, &caps) == HIDP_STATUS_SUCCESS;
    // Freed before the result is looked at, so both ways out release it; caps is a separate copy.
    HidD_FreePreparsedData (preparsed);
    if (! known)
        return false;

    inputLength = caps.InputReportByteLength;
    outputLength = caps.OutputReportByteLength;
    return true;
}

} // namespace zeq::platform::windows
