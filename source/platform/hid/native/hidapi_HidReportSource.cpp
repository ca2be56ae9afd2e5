// Input reports through hidapi, for platforms without a node to poll: hid_read_timeout in short
// slices, so that wake() is noticed within one slice.
#include "hid/native/HidNodeList.h"
#include "hid/native/HidReportSource.h"

#include <hidapi.h>

#include <atomic>
#include <mutex>

namespace zeq::platform
{
namespace
{
constexpr int sliceMs = 100;

class HidapiReportSource final : public HidReportSource
{
public:
    explicit HidapiReportSource (hid_device* device) : handle (device) {}

    ~HidapiReportSource() override
    {
        const std::lock_guard<std::mutex> hold (hidSystemLock());
        hid_close (handle);
    }

    int read (unsigned char* buffer, std::size_t size) override
    {
        while (! woken)
        {
            const int n = hid_read_timeout (handle, buffer, size, sliceMs);
            if (n != 0)
                return n < 0 ? -1 : n;
        }
        return 0;
    }

    void wake() override { woken = true; }

private:
    hid_device* handle;
    std::atomic<bool> woken { false };
};
} // namespace

std::unique_ptr<HidReportSource> HidReportSource::open (const std::string& path)
{
    hid_device* device = nullptr;
    {
        const std::lock_guard<std::mutex> hold (hidSystemLock());
        device = hid_open_path (path.c_str());
    }
    if (device == nullptr)
        return nullptr;
    return std::make_unique<HidapiReportSource> (device);
}

} // namespace zeq::platform
