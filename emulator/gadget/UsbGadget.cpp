/*
 * Builds, binds and removes a HID gadget by making directories and writing small attribute files
 * in configfs. create() makes the tree, plug() writes a controller name to its UDC file, unplug()
 * writes a bare newline there, and remove() takes the tree down. The created and plugged flags
 * guard the order: binding needs a created tree, and the release number changes only while
 * unbound. Failures come back as false with a message, usually built from errno.
 */
#include "UsbGadget.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zeq::emulator::gadget
{

namespace
{
const std::string configfsRoot = "/sys/kernel/config/usb_gadget";

// Reads errno, so it must run before another call can change it.
std::string errnoText (const std::string& what)
{
    return what + ": " + std::strerror (errno);
}

bool writeFile (const std::string& path, const void* data, std::size_t size, std::string& error)
{
    // Opened without O_CREAT: the kernel provides the attribute files along with their directory,
    // so a missing one is an error.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = errnoText ("cannot open " + path);
        return false;
    }
    // The value goes out in a single write, and a partial write counts as failure.
    const ssize_t written = ::write (fd, data, size);
    // Saved because close may change errno. A short write sets no errno at all, so EIO stands in
    // for it below.
    const int writeErrno = errno;
    ::close (fd);
    if (written != static_cast<ssize_t> (size))
    {
        errno = written < 0 ? writeErrno : EIO;
        error = errnoText ("cannot write " + path);
        return false;
    }
    return true;
}

bool writeText (const std::string& path, const std::string& text, std::string& error)
{
    return writeFile (path, text.data(), text.size(), error);
}

// A file that cannot be opened and an empty one both give an empty string. Trailing newlines and
// spaces go, so the UDC file of an unbound gadget also reads as empty.
std::string readText (const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen (path.c_str(), "re"))
    {
        char buffer[256];
        std::size_t n;
        while ((n = std::fread (buffer, 1, sizeof buffer, f)) > 0)
            text.append (buffer, n);
        std::fclose (f);
    }
    while (! text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

bool makeDir (const std::string& path, std::string& error)
{
    // A directory that already exists counts as success.
    if (::mkdir (path.c_str(), 0755) == 0 || errno == EEXIST)
        return true;
    error = errnoText ("cannot create " + path);
    return false;
}

std::string hex4 (unsigned value)
{
    char text[8];
    // The mask keeps the result at four digits: 0x12345 becomes 0x2345. With the prefix and the
    // final zero that is 7 bytes of the 8.
    std::snprintf (text, sizeof text, "0x%04x", value & 0xffffu);
    return text;
}

// Takes the first entry in the order readdir gives, which is not sorted. Empty when the folder is
// missing or lists no controller.
std::string firstUdc()
{
    std::string name;
    if (DIR* dir = ::opendir ("/sys/class/udc"))
    {
        while (const dirent* entry = ::readdir (dir))
            if (entry->d_name[0] != '.')
            {
                name = entry->d_name;
                break;
            }
        ::closedir (dir);
    }
    return name;
}

bool exists (const std::string& path)
{
    struct stat st
    {
    };
    // lstat does not follow links, so a link whose target is gone still exists here.
    return ::lstat (path.c_str(), &st) == 0;
}
} // namespace

// The logical range and report size are global items that stay in force, so the Output report
// reuses them and only the count changes. The larger count must agree with the report_length
// written in create().
std::vector<std::uint8_t> reportDescriptor()
{
    return {
        0x06, 0x00, 0xFF, // Usage Page (vendor-defined 0xFF00)
        0x09, 0x01,       // Usage (1)
        0xA1, 0x01,       // Collection (Application)
        0x15, 0x00,       //   Logical Minimum (0)
        0x26, 0xFF, 0x00, //   Logical Maximum (255)
        0x75, 0x08,       //   Report Size (8 bits)
        0x95, 0x40,       //   Report Count (64)
        0x09, 0x01,       //   Usage (1)
        0x81, 0x02,       //   Input (Data, Variable, Absolute): the 64-byte reply
        0x96, 0x00, 0x04, //   Report Count (1024)
        0x09, 0x01,       //   Usage (1)
        0x91, 0x02,       //   Output (Data, Variable, Absolute): the 1024-byte packet
        0xC0              // End Collection
    };
}

bool loadGadgetModules (std::string& error)
{
    // With -a, modprobe takes every name as a module; without it, the names after the first would
    // be parameters of the first.
    const char* argv[] = {
        "modprobe", "-a", "dummy_hcd", "libcomposite", "usb_f_hid", "usbhid", "hid_generic", nullptr
    };
    pid_t pid = 0;
    if (::posix_spawnp (&pid, "modprobe", nullptr, nullptr, const_cast<char**> (argv), environ) != 0)
    {
        error = "cannot run modprobe";
        return false;
    }
    int status = 0;
    // Retried when a signal interrupts it, so status is filled in before it is examined.
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // A modprobe ended by a signal counts as failed too.
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
    {
        error = "modprobe dummy_hcd libcomposite usb_f_hid usbhid hid_generic failed";
        return false;
    }
    return true;
}

UsbGadget::UsbGadget (GadgetIdentity identity, std::string gadgetName, std::string udc)
    : id (std::move (identity)),
      name (std::move (gadgetName)),
      udcName (std::move (udc))
{
}

UsbGadget::~UsbGadget()
{
    remove();
}

std::string UsbGadget::path() const
{
    return configfsRoot + "/" + name;
}

bool UsbGadget::create (std::string& error)
{
    remove(); // a tree left behind by an earlier run

    if (! exists (configfsRoot))
    {
        error = configfsRoot + " is missing (configfs not mounted or libcomposite not loaded)";
        return false;
    }

    const std::string g = path();
    const std::string function = g + "/functions/hid.usb0";
    const std::string config = g + "/configs/c.1";
    const auto descriptor = reportDescriptor();

    created = true; // from here on remove() cleans up whatever part was made
    // The chain stops at the first failure, so error describes that step. Each directory comes
    // before the files in it, because making it is what makes them appear.
    const bool ok = makeDir (g, error) && writeText (g + "/idVendor", hex4 (id.vendorID), error)
                    && writeText (g + "/idProduct", hex4 (id.productID), error)
                    && writeText (g + "/bcdDevice", hex4 (id.releaseNumber), error)
                    && writeText (g + "/bcdUSB", "0x0200", error) && makeDir (g + "/strings/0x409", error)
                    && writeText (g + "/strings/0x409/manufacturer", id.manufacturer, error)
                    && writeText (g + "/strings/0x409/product", id.product, error)
                    && writeText (g + "/strings/0x409/serialnumber", id.serialNumber, error) && makeDir (config, error)
                    && writeText (config + "/MaxPower", "100", error) && makeDir (function, error)
                    && writeText (function + "/protocol", "0", error) && writeText (function + "/subclass", "0", error)
                    && writeText (function + "/report_length", "1024", error)
                    && writeFile (function + "/report_desc", descriptor.data(), descriptor.size(), error);
    if (! ok)
    {
        remove();
        return false;
    }
    // Linked last: the kernel's HID function refuses changes to its attributes once a
    // configuration uses it.
    if (::symlink (function.c_str(), (config + "/hid.usb0").c_str()) != 0)
    {
        // The message is built before remove(), whose own calls would overwrite errno.
        error = errnoText ("cannot link the HID function into the configuration");
        remove();
        return false;
    }
    return true;
}

bool UsbGadget::plug (std::string& error)
{
    if (! created)
    {
        error = "the gadget has not been created";
        return false;
    }
    if (plugged)
        return true;
    // Without a fixed name, the controller is looked up again at each plug.
    const std::string udc = udcName.empty() ? firstUdc() : udcName;
    if (udc.empty())
    {
        error = "no USB device controller in /sys/class/udc (is dummy_hcd loaded?)";
        return false;
    }
    if (! writeText (path() + "/UDC", udc + "\n", error))
        return false;
    // Set only after the kernel has accepted the bind, so a failed plug can be tried again.
    plugged = true;
    return true;
}

bool UsbGadget::unplug (std::string& error)
{
    if (! plugged)
        return true;
    // The kernel strips the newline and takes the empty name as a request to unbind. An empty text
    // would not do, as it writes no bytes.
    if (! writeText (path() + "/UDC", "\n", error))
        return false;
    plugged = false;
    return true;
}

bool UsbGadget::setReleaseNumber (std::uint16_t releaseNumber, std::string& error)
{
    if (! created || plugged)
    {
        error = plugged ? "the release number changes only while the gadget is unplugged"
                        : "the gadget has not been created";
        return false;
    }
    if (! writeText (path() + "/bcdDevice", hex4 (releaseNumber), error))
        return false;
    // Kept in step with configfs, so identity() and a later create() use the new number.
    id.releaseNumber = releaseNumber;
    return true;
}

std::string UsbGadget::deviceNode() const
{
    // "major:minor" of the function's character device, and its name from sysfs.
    const std::string numbers = readText (path() + "/functions/hid.usb0/dev");
    if (numbers.empty())
        return {};
    const std::string uevent = readText ("/sys/dev/char/" + numbers + "/uevent");
    const auto at = uevent.find ("DEVNAME=");
    if (at == std::string::npos)
        return {};
    // The 8 is the length of "DEVNAME=". If that starts at 18 and the line ends at 31, 31 - 18 - 8
    // = 5 characters remain, as in "hidg0". On the last line there is no newline left, because
    // readText strips it, so the rest of the text is taken.
    const auto end = uevent.find ('\n', at);
    return "/dev/" + uevent.substr (at + 8, end == std::string::npos ? std::string::npos : end - at - 8);
}

// Goes by the path, not by the created flag, so it also clears a tree that an earlier process
// left. Results of the removal calls are ignored, since a half-made tree lacks some of the parts.
void UsbGadget::remove()
{
    const std::string g = path();
    if (! exists (g))
    {
        created = plugged = false;
        return;
    }
    std::string ignored;
    // Asks the kernel whether the gadget is bound, because the plugged flag knows nothing of a
    // bind made by an earlier process. A bound gadget has to be released before its parts can go.
    if (! readText (g + "/UDC").empty())
        writeText (g + "/UDC", "\n", ignored);
    plugged = false;

    // configfs wants the tree taken down in the reverse order of its making.
    ::unlink ((g + "/configs/c.1/hid.usb0").c_str());
    ::rmdir ((g + "/configs/c.1/strings/0x409").c_str());
    ::rmdir ((g + "/configs/c.1").c_str());
    ::rmdir ((g + "/functions/hid.usb0").c_str());
    ::rmdir ((g + "/strings/0x409").c_str());
    ::rmdir (g.c_str());
    created = false;
}

} // namespace zeq::emulator::gadget
