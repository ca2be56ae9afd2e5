// Windows: Output reports by WriteFile on the device's interface. Windows takes exactly the
// report's declared length, report ID byte first; a shorter report is padded with zeros. The write
// is overlapped so that a device that stops taking reports cannot hold the sender for ever: after
// writeLimit it is cancelled and the send fails.
#include "hid/HidReportSink.h"
#include "hid/native/windows_HidDevice.h"

#include <algorithm>
#include <vector>

namespace zeq::platform
{
namespace
{
constexpr DWORD writeLimitMs = 1000;

class OverlappedReportSink final : public HidReportSink
{
public:
    OverlappedReportSink (windows::Handle node, std::size_t outputLength)
        : device (std::move (node)),
          writeDone (CreateEventW (nullptr, TRUE, FALSE, nullptr)),
          reportLength (outputLength)
    {
    }

    bool ready() const { return writeDone.valid(); }

    bool write (const unsigned char* report, std::size_t size) override
    {
        packet.assign (std::max (size, reportLength), 0);
        std::copy (report, report + size, packet.begin());

        OVERLAPPED overlapped {};
        overlapped.hEvent = writeDone.get();
        ResetEvent (writeDone.get());

        DWORD written = 0;
        if (! WriteFile (device.get(), packet.data(), static_cast<DWORD> (packet.size()), nullptr, &overlapped)
            && GetLastError() != ERROR_IO_PENDING)
            return false;

        if (WaitForSingleObject (writeDone.get(), writeLimitMs) != WAIT_OBJECT_0)
            CancelIoEx (device.get(), &overlapped);
        return GetOverlappedResult (device.get(), &overlapped, &written, TRUE) && written == packet.size();
    }

private:
    windows::Handle device;
    windows::Handle writeDone;
    std::size_t reportLength;
    std::vector<unsigned char> packet;
};
} // namespace

std::unique_ptr<HidReportSink> HidReportSink::open (const std::string& path)
{
    auto device = windows::openHidDevice (path, GENERIC_READ | GENERIC_WRITE, true);
    if (! device.valid())
        return nullptr;

    std::size_t inputLength = 0, outputLength = 0;
    if (! windows::readReportLengths (device.get(), inputLength, outputLength))
        return nullptr;

    auto sink = std::make_unique<OverlappedReportSink> (std::move (device), outputLength);
    return sink->ready() ? std::move (sink) : nullptr;
}

} // namespace zeq::platform
