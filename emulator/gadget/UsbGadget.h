// The emulated ZEQ-470 as a real USB HID device: a gadget of the Linux USB gadget framework,
// configured through configfs and bound to a USB device controller (UDC). On a machine without
// USB hardware the dummy_hcd module provides a UDC wired to a virtual host controller on the same
// kernel, so the kernel's own usbhid driver sees the gadget as a plugged-in HID device.
//
// Linux only. Needs root (configfs and module loading).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeq::emulator::gadget
{

/** The USB descriptor values of the gadget. */
struct GadgetIdentity
{
    std::uint16_t vendorID = 0;
    std::uint16_t productID = 0;
    std::uint16_t releaseNumber = 0x0100; ///< bcdDevice: four BCD digits, 0x0123 is release 1.23
    std::string manufacturer = "ZEQ";
    std::string product = "ZEQ-470";
    std::string serialNumber = "000001";
};

/** The device's HID report descriptor (USB HID 1.11, 6.2.2): one application collection on a
    vendor-defined usage page with a 64-byte Input report and a 1024-byte Output report, no report
    IDs. */
std::vector<std::uint8_t> reportDescriptor();

/** Loads the kernel modules for both ends of a gadget on this machine: the dummy host and device
    controllers, the composite gadget framework with its HID function, and the host's HID drivers
    (usbhid, hid-generic, hidraw comes with them). Nothing loads them on demand in a machine
    without udev. Returns false with a message in error when modprobe fails. */
bool loadGadgetModules (std::string& error);

/** One HID gadget in configfs (usb_gadget/<name>), with one configuration and one HID function.

    Thread-compatible: one thread at a time (GadgetServer calls it from its own thread). The
    configfs tree is removed by remove() and by the destructor, unbinding first. */
class UsbGadget
{
public:
    /** name: the configfs folder name; udc: the controller to bind to, empty for the first one
        listed in /sys/class/udc. Nothing is created yet. */
    UsbGadget (GadgetIdentity identity, std::string name = "zeq470", std::string udc = {});

    /** Unbinds and removes the configfs tree if it exists. */
    ~UsbGadget();

    /** Creates the configfs tree (a stale tree of the same name is removed first). The gadget is
        not plugged in yet. False with a message in error on failure. */
    bool create (std::string& error);

    /** Binds the gadget to the UDC: the host sees a device plugged in and enumerates it. */
    bool plug (std::string& error);

    /** Unbinds the gadget: the host sees the device unplugged. Harmless when not plugged. */
    bool unplug (std::string& error);

    /** Changes the release number (bcdDevice) the host reads when it next enumerates the device;
        only while unplugged (configfs takes it then). False with a message in error otherwise. */
    bool setReleaseNumber (std::uint16_t releaseNumber, std::string& error);

    /** True between a successful plug and the next unplug. */
    bool isPlugged() const { return plugged; }

    /** The character device of the HID function (/dev/hidgN), valid while plugged; empty when it
        cannot be found. Output reports from the host are read from it, input reports written. */
    std::string deviceNode() const;

    /** Unbinds and removes the configfs tree; harmless when it does not exist. */
    void remove();

    const GadgetIdentity& identity() const { return id; }

    /** Root of the gadget's configfs tree. */
    std::string path() const;

private:
    GadgetIdentity id;
    std::string name, udcName;
    bool created = false, plugged = false;

    UsbGadget (const UsbGadget&) = delete;
    UsbGadget& operator= (const UsbGadget&) = delete;
};

} // namespace zeq::emulator::gadget
