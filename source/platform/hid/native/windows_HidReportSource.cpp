// Windows: input reports by overlapped ReadFile on the device's interface. The reading thread
// waits on the read's completion and a wake-up event together, with no time-out, so an idle device
// costs nothing and stopping is immediate. Windows hands every report over with its report ID
// first, 0 for a device that uses none; that 0 is dropped, so a report reads as on the other
// platforms (the data only).
#include "hid/HidReportSource.h"
#include "hid/native/windows_HidDevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace zeq::platform
{
namespace
{
class OverlappedReportSource final : public HidReportSource
{
public:
    OverlappedReportSource (windows::Handle node, std::size_t inputLength)
        : device (std::move (node)),
          readDone (CreateEventW (nullptr, TRUE, FALSE, nullptr)),
          wakeUp (CreateEventW (nullptr, TRUE, FALSE, nullptr)),
          report (std::max<std::size_t> (inputLength, 2))
    {
    }

    ~OverlappedReportSource() override = default;

    bool ready() const { return readDone.valid() && wakeUp.valid(); }

    int read (unsigned char* buffer, std::size_t size) override
    {
        if (woken)
            return 0;

        OVERLAPPED overlapped {};
        overlapped.hEvent = readDone.get();
        ResetEvent (readDone.get());

        DWORD received = 0;
        if (! ReadFile (device.get(), report.data(), static_cast<DWORD> (report.size()), nullptr, &overlapped)
            && GetLastError() != ERROR_IO_PENDING)
            return -1; // the device has gone

        const HANDLE events[2] { readDone.get(), wakeUp.get() };
        const DWORD which = WaitForMultipleObjects (2, events, FALSE, INFINITE);
        if (which != WAIT_OBJECT_0)
        {
            // Woken (or the wait failed): the read must be over before its buffer may go.
            CancelIoEx (device.get(), &overlapped);
            GetOverlappedResult (device.get(), &overlapped, &received, TRUE);
            return woken ? 0 : -1;
        }

        if (! GetOverlappedResult (device.get(), &overlapped, &received, TRUE))
            return woken ? 0 : -1;
        if (received == 0)
            return woken ? 0 : -1;

        // The report ID byte of a device without report IDs is 0, and not part of the report.
        const unsigned char* data = report.data();
        std::size_t length = received;
        if (data[0] == 0)
        {
            ++data;
            --length;
        }
        std::memcpy (buffer, data, std::min (length, size));
        return static_cast<int> (length);
    }

    void wake() override
    {
        woken = true;
        SetEvent (wakeUp.get());
    }

private:
    windows::Handle device;
    windows::Handle readDone;
    windows::Handle wakeUp;
    std::vector<unsigned char> report;
    std::atomic<bool> woken { false };
};
} // namespace

std::unique_ptr<HidReportSource> HidReportSource::open (const std::string& path)
{
    auto device = windows::openHidDevice (path, GENERIC_READ | GENERIC_WRITE, true);
    if (! device.valid())
        return nullptr;

    std::size_t inputLength = 0, outputLength = 0;
    if (! windows::readReportLengths (device.get(), inputLength, outputLength))
        return nullptr;

    auto source = std::make_unique<OverlappedReportSource> (std::move (device), inputLength);
    return source->ready() ? std::move (source) : nullptr;
}

} // namespace zeq::platform
