// Linux: the hidraw node written directly, which is all hidapi's hid_write does there. Opening it
// directly also avoids hidapi 0.13's hid_open_path, which writes into a handle it has just freed
// when the device vanishes between its open and its first ioctl (a device unplugged at that
// moment would crash the updater).
#include "hid/HidReportSink.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zeq::platform
{

namespace
{
class HidrawSink : public HidReportSink
{
public:
    explicit HidrawSink (int fd)
        : descriptor (fd)
    {
    }
    ~HidrawSink() override { ::close (descriptor); }

    bool write (const unsigned char* report, std::size_t size) override
    {
        // hidraw takes a whole report per write, the report ID first.
        for (;;)
        {
            const auto written = ::write (descriptor, report, size);
            if (written < 0 && errno == EINTR)
                continue;
            return written == static_cast<ssize_t> (size);
        }
    }

private:
    int descriptor;
};
} // namespace

std::unique_ptr<HidReportSink> HidReportSink::open (const std::string& path)
{
    const int fd = ::open (path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<HidrawSink> (fd);
}

} // namespace zeq::platform
