// zeq_windows_hid_probe [SERIAL]: lists the HID devices the Windows HID host sees (SetupAPI and
// hid.dll, as the updater's host lists them) and, for each ZEQ-470 (VID F055, PID 0470), whether it
// opens for input and output reports; then the host's own list of them, with where each is plugged
// and its serial string. Run under Wine in the USB tier's VM, where the emulated device sits on the
// kernel's gadget (usb_scenarios.sh), before the program's own update. Exit status: 0 when a
// ZEQ-470 was listed and opened both ways (and the host's list gives it the serial SERIAL, when
// given), 1 otherwise.
#include "hid/HidHost.h"
#include "hid/HidNodeAccess.h"
#include "hid/HidNodeList.h"
#include "hid/HidReportSink.h"
#include "hid/HidReportSource.h"

#include <cstdio>
#include <string>

using namespace zeq::platform;

namespace
{
constexpr std::int32_t zeqVendor = 0xf055, zeqProduct = 0x0470;

/** The ZEQ-470s of the native host's list, watched as the updater watches them; true when one has
    the serial wanted (any serial when wanted is empty). */
bool listedByTheHost (const std::string& wanted)
{
    auto host = createNativeHidHost();
    host->watchAccessOf (zeqVendor, zeqProduct);
    host->buildDeviceList();
    bool found = false;
    for (auto d = host->firstDevice(); d.id != 0; d = host->nextDevice (d.id))
    {
        if (d.vendorID != zeqVendor || d.productID != zeqProduct)
            continue;
        std::printf ("  host's list: port \"%s\", serial \"%s\"\n", d.port.c_str(), d.serial.c_str());
        found = found || wanted.empty() || d.serial == wanted;
    }
    host->releaseDeviceList();
    return found;
}
} // namespace

int main (int argc, char* argv[])
{
    std::vector<HidNode> nodes;
    {
        const std::lock_guard<std::mutex> hold (hidSystemLock());
        nodes = listHidNodes();
    }
    std::printf ("%zu HID device(s)\n", nodes.size());

    bool opened = false;
    for (const auto& node : nodes)
    {
        std::printf ("%04x:%04x release %04x %s\n", static_cast<unsigned> (node.vendorID),
                     static_cast<unsigned> (node.productID), static_cast<unsigned> (node.releaseNumber),
                     node.path.c_str());
        if (node.vendorID != zeqVendor || node.productID != zeqProduct)
            continue;

        const bool source = HidReportSource::open (node.path) != nullptr;
        const bool sink = HidReportSink::open (node.path) != nullptr;
        std::printf ("  ZEQ-470: access error %d, input %s, output %s\n", hidNodeAccessError (node.path),
                     source ? "opens" : "does not open", sink ? "opens" : "does not open");
        opened = opened || (source && sink);
    }
    const bool identified = listedByTheHost (argc > 1 ? argv[1] : "");
    if (! identified)
        std::printf ("the host's list has no ZEQ-470 with the serial \"%s\"\n", argc > 1 ? argv[1] : "");
    return opened && identified ? 0 : 1;
}
