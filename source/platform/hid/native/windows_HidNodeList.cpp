// Windows: the HID device interfaces present, from SetupAPI, each identified through hid.dll and
// placed by its USB device's location path.
#include "hid/HidNodeList.h"
#include "hid/native/windows_HidDevice.h"

#include <setupapi.h>

// MinGW-w64's hid.dll headers declare no C linkage of their own.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <vector>

namespace zeq::platform
{

std::vector<HidNode> listHidNodes()
{
    std::vector<HidNode> found;

    GUID hidInterface;
    HidD_GetHidGuid (&hidInterface);
    const HDEVINFO set = SetupDiGetClassDevsW (&hidInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE)
        return found;

    SP_DEVICE_INTERFACE_DATA interfaceData {};
    interfaceData.cbSize = sizeof (interfaceData);
    std::vector<unsigned char> detailBuffer;

    for (DWORD index = 0; SetupDiEnumDeviceInterfaces (set, nullptr, &hidInterface, index, &interfaceData); ++index)
    {
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailW (set, &interfaceData, nullptr, 0, &required, nullptr);
        if (required < sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            continue;

        detailBuffer.assign (required, 0);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*> (detailBuffer.data());
        detail->cbSize = sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (! SetupDiGetDeviceInterfaceDetailW (set, &interfaceData, detail, required, nullptr, nullptr))
            continue;

        HidNode node;
        const std::string path = windows::listedPath (detail->DevicePath);
        if (std::any_of (found.begin(), found.end(), [&] (const HidNode& n) { return n.path == path; }))
            continue;
        // A device that cannot even be asked for its numbers (gone meanwhile) is left out; the
        // change monitor reports it when it comes back.
        if (windows::readHidAttributes (path, node))
        {
            node.port = windows::readUsbPort (path);
            found.push_back (std::move (node));
        }
    }

    SetupDiDestroyDeviceInfoList (set);
    return found;
}

std::string readHidNodeSerial (const std::string& path)
{
    return windows::readHidSerial (path);
}

} // namespace zeq::platform
