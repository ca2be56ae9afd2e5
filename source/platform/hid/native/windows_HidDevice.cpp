/*
 * Converts device paths between the host's UTF-8 spelling and the UTF-16 that Windows takes, and
 * opens devices to ask for their numbers and report lengths. The two query functions write their
 * results only on success, so a caller's values survive a failure.
 */
#include "hid/native/windows_HidDevice.h"

// MinGW-w64's hid.dll headers declare no C linkage of their own.
extern "C"
{
#include <hidsdi.h>
#include <hidpi.h>
}

namespace zeq::platform::windows
{

std::string listedPath (const wchar_t* path)
{
    std::wstring lower (path);
    if (! lower.empty())
        CharLowerBuffW (lower.data(), static_cast<DWORD> (lower.size()));
    // The first call only measures. As the length is passed explicitly, no terminator is counted:
    // four ASCII characters give 4 bytes. An empty path gives 0 and so an empty result.
    const int bytes = WideCharToMultiByte (CP_UTF8, 0, lower.data(), static_cast<int> (lower.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result (static_cast<std::size_t> (bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte (CP_UTF8, 0, lower.data(), static_cast<int> (lower.size()),
                             result.data(), bytes, nullptr, nullptr);
    return result;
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
    // The temporary wide string lives until the call returns, so its c_str() stays valid
    // throughout.
    return Handle (CreateFileW (systemPath (path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr));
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
