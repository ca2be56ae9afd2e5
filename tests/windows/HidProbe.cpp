// zeq_windows_hid_probe: lists the HID devices the Windows HID host sees (SetupAPI and hid.dll, as
// the updater's host lists them) and, for each ZEQ-470 (VID F055, PID 0470), whether it opens for
// input and output reports. Run under Wine in the USB tier's VM, where the emulated device sits on
// the kernel's gadget (usb_scenarios.sh), before the program's own update. Exit status: 0 when a ZEQ-470 was
// listed and opened both ways, 1 otherwise.
#include "hid/HidNodeAccess.h"
#include "hid/HidNodeList.h"
#include "hid/HidReportSink.h"
#include "hid/HidReportSource.h"

#include <cstdio>

using namespace zeq::platform;

int main()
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
        std::printf ("%04x:%04x release %04x %s\n", static_cast<unsigned> (node.vendorID), static_cast<unsigned> (node.productID),
                     static_cast<unsigned> (node.releaseNumber), node.path.c_str());
        if (node.vendorID != 0xf055 || node.productID != 0x0470)
            continue;

        const bool source = HidReportSource::open (node.path) != nullptr;
        const bool sink = HidReportSink::open (node.path) != nullptr;
        std::printf ("  ZEQ-470: access error %d, input %s, output %s\n", hidNodeAccessError (node.path),
                     source ? "opens" : "does not open", sink ? "opens" : "does not open");
        opened = opened || (source && sink);
    }
    return opened ? 0 : 1;
}
