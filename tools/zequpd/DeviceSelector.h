// Which attached ZEQ-470s a command line names: `--device PATH`, `--device port:P`,
// `--device serial:S`, each of which must name exactly one device.
#pragma once

#include "hid/HidHost.h"

#include <string>
#include <vector>

namespace zeq::tool
{

/** One --device value. */
struct DeviceSelector
{
    enum class Kind
    {
        path,  ///< the node as the host lists it: "/dev/hidraw3", or "path:/dev/hidraw3"
        port,  ///< "port:1-2.3": the USB port path (HidDeviceInfo::port)
        serial ///< "serial:ZEQ0001": the USB serial number string
    };

    Kind kind = Kind::path;
    std::string value;

    /** Reads a --device value: "port:...", "serial:..." and "path:..." by their prefix, anything
        else a path. */
    static DeviceSelector parse (const std::string& text);

    /** The selector for device as a child process is given it: its port when it has one (the one
        name that stays the same across a restart), else its serial, else its path. */
    static DeviceSelector naming (const zeq::platform::HidDeviceInfo& device);

    /** As given on the command line: "port:1-2.3", "/dev/hidraw3". */
    std::string text() const;

    /** Whether device is the one this selector names. */
    bool matches (const zeq::platform::HidDeviceInfo& device) const;
};

/** The devices the selectors name among attached, in the order of attached, each once; or why
    they do not name one each. */
struct Selection
{
    std::vector<zeq::platform::HidDeviceInfo> devices;
    /** Empty when every selector named exactly one device; else the first problem, e.g.
        "--device port:1-9 matches no ZEQ-470" or "--device serial:X matches 2 ZEQ-470s". */
    std::string problem;
    bool noneMatched = false; ///< the problem is a selector that matches nothing
};

/** Applies selectors (each parsed with DeviceSelector::parse) to the attached ZEQ-470s; no
    selectors select every one of them. Pure. */
Selection selectDevices (const std::vector<zeq::platform::HidDeviceInfo>& attached,
                         const std::vector<std::string>& selectors);

/** How a bench names a device to people: its port path, else its node. */
std::string deviceLabel (const zeq::platform::HidDeviceInfo& device);

/** Whether two appearances are the same device as far as the system tells: the same port (when
    both have one) and the same serial (when both have one), and at least one of the two known.
    A device that restarts keeps both; its node path may change. */
bool isSameDevice (const zeq::platform::HidDeviceInfo& a, const zeq::platform::HidDeviceInfo& b);

} // namespace zeq::tool
