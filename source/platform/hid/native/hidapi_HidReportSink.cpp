// Platforms other than Linux: Output reports through hidapi's hid_write.
#include "HidReportSink.h"

#include <hidapi.h>

namespace zeq::platform
{

namespace
{
// Takes over an already opened, non-null handle and closes it on destruction, so each handle
// belongs to one sink.
class HidapiSink : public HidReportSink
{
public:
    explicit HidapiSink (hid_device* device) : handle (device) {}
    ~HidapiSink() override { hid_close (handle); }

    bool write (const unsigned char* report, std::size_t size) override
    {
        // hid_write returns -1 on error, so a failure and a short count both give false; the first
        // byte must be the report ID.
        return hid_write (handle, report, size) == static_cast<int> (size);
    }

private:
    hid_device* handle;
};
} // namespace

std::unique_ptr<HidReportSink> HidReportSink::open (const std::string& path)
{
    if (auto* device = hid_open_path (path.c_str()))
        return std::make_unique<HidapiSink> (device);
    // The device could not be opened; callers must check for null.
    return nullptr;
}

} // namespace zeq::platform
