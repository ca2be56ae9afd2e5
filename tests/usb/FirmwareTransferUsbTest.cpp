// A whole firmware transfer over the real USB stack: the transfer algorithm and the production
// device layer on the host side, the zeq_gadget_device program (the shared device model on a USB
// gadget) on the device side, which checks every section against the start packet's length and
// CRC and reports what it received as JSON. Runs inside the USB tier's VM, as root.
#include "DeviceIds.h"
#include "HidCtrl.h"
#include "UpdateFile.h"
#include "UpdateFileWriter.h"
#include "UsbTestSupport.h"
#include "transfer/FirmwareTransfer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zeq::usbtest;

namespace
{

/** What the update session provides to the transfer, reduced to the device link: the reply buffer
    and event fed by HidCtrl's input callback, and a device gone (or found again after it was gone)
    ending a pending wait with a cleared buffer. A "found" with no "gone" before it is the first
    report of the device the controller already took at initialize, which may come after the
    transfer began: it ends nothing, as in the session. */
class UsbTransferLink : public HidHandler, public zeq::transfer::TransferLink
{
public:
    UsbTransferLink (HidCtrl& c, std::vector<std::uint8_t> file)
        : ctrl (c),
          image (std::move (file))
    {
    }

    // HidHandler
    void inputCallBack() override
    {
        waiter.update ([&] {
            ctrl.copyInputData (replyBuffer, sizeof replyBuffer);
            signalled = true;
        });
    }
    void matchingCallBack() override
    {
        if (gone)
            deviceChanged();
    }
    void removalCallBack() override
    {
        gone = true;
        deviceChanged();
    }

    // TransferLink
    zeq::transfer::Reply exchange (const std::uint8_t* packet, int timeoutMs) override
    {
        waiter.update ([&] {
            signalled = false;
            updating = true; // from the first exchange on, a device event ends the wait
        });
        ctrl.setData (packet, zeq::transfer::packetSize);
        zeq::transfer::Reply reply;
        if (! waiter.waitFor ([&] { return signalled; }, std::chrono::milliseconds (timeoutMs)))
            return reply;
        return waiter.read ([&] {
            zeq::transfer::Reply r;
            r.answered = true;
            r.code = replyBuffer[0];
            r.progress = replyBuffer[1];
            return r;
        });
    }

    void setProgress (double value) override { progress = value; }
    void pause (int ms) override { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

    zeq::transfer::FileRead readUpdateFile (std::uint64_t offset, std::uint32_t length, std::uint8_t* dst) override
    {
        return zeq::transfer::readBytesRange (image, offset, length, dst);
    }

    Waiter waiter;
    std::atomic<double> progress { 0.0 };

private:
    void deviceChanged()
    {
        waiter.update ([&] {
            // Outside an update a device change leaves the buffer and the flag alone, so the first
            // match after initialize signals nothing.
            if (updating)
            {
                std::memset (replyBuffer, 0, sizeof replyBuffer);
                signalled = true;
            }
        });
    }

    HidCtrl& ctrl;
    std::vector<std::uint8_t> image;
    std::uint8_t replyBuffer[256] {};
    bool signalled = false, updating = false;
    std::atomic<bool> gone { false };
};

// Repeatable for a given seed, with bits 16 to 23 of each state used as the byte. Seed 100 steps
// to 2977354445, which gives 118 as the first byte.
std::vector<std::uint8_t> pseudoRandomBytes (std::size_t n, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes (n);
    for (auto& b : bytes)
    {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t> (seed >> 16);
    }
    return bytes;
}

nlohmann::json readJson (const std::string& path)
{
    std::ifstream in (path);
    // Exceptions are off: a missing or malformed file gives a discarded value, which callers have
    // to test with is_discarded before using it.
    return nlohmann::json::parse (in, nullptr, false);
}

/** An update file of sections of 1024, 0, 5000, 1, 2048, 1025 and 3000 bytes (whole, empty,
    padded and tiny blocks), validated as the updater does. */
struct SampleUpdate
{
    // 1025 is one byte more than 1024, so the sixth section carries a single byte past a 1024-byte
    // boundary. The tests compare these lengths with the device's report.
    static constexpr std::uint32_t lengths[zeq::upd::sectionCount] = { 1024, 0, 5000, 1, 2048, 1025, 3000 };
    std::vector<std::uint8_t> image;
    zeq::SectionTable table;
    // Filled in by validateUpdateImage along with the table. A test has to see total above 0
    // before it relies on either.
    int version = -1;
    int total = 0;

    SampleUpdate()
    {
        std::array<zeq::SectionSource, zeq::upd::sectionCount> sources;
        for (int k = 0; k < zeq::upd::sectionCount; ++k)
        {
            sources[k].data = pseudoRandomBytes (lengths[k], 100u + static_cast<std::uint32_t> (k));
            sources[k].version = static_cast<std::uint16_t> (0x1A20 + k);
            sources[k].flag = k % 2 == 0;
        }
        image = zeq::buildUpdateImage ("123", sources);
        total = zeq::validateUpdateImage (image.data(), image.size(),
                                          reinterpret_cast<const unsigned char*> (zeq::upd::modelTag), &version, table);
    }
};

/** Waits until the controller holds a device. */
bool waitForConnection (HidCtrl& ctrl)
{
    const auto due = std::chrono::steady_clock::now() + guardTime;
    // The connection is looked at before the clock, so a device that is already there succeeds
    // without sleeping.
    while (ctrl.connection == HidCtrl::connNone)
    {
        if (std::chrono::steady_clock::now() > due)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}

TEST (FirmwareTransferOnUsb, GadgetDeviceReceivesEverySectionIntact)
{
    const SampleUpdate update;
    ASSERT_GT (update.total, 0);

    // The device declines section 3 and answers the finish request busy twice.
    const std::string reportPath = "/tmp/zeq-usb-transfer-report.json";
    Child device (
        { ZEQ_GADGET_DEVICE_PROGRAM, "--release", "0x0123", "--report", reportPath, "--decline", "3", "--busy", "2" });
    ASSERT_TRUE (device.started());
    ASSERT_TRUE (device.waitForLine ("ready"));

    HidCtrl ctrl;
    UsbTransferLink link (ctrl, update.image);
    ASSERT_TRUE (onMessageThread ([&] { return ctrl.initialize (&link, true); }));
    ASSERT_TRUE (waitForConnection (ctrl));
    EXPECT_EQ (ctrl.version.load(), 123);

    // This thread plays the transfer worker.
    const bool complete = zeq::transfer::runFirmwareTransfer (link, update.version, update.total, update.table,
                                                              update.image);
    onMessageThread ([&] { ctrl.finalize(); });
    EXPECT_TRUE (complete);
    EXPECT_DOUBLE_EQ (link.progress.load(), 1.0);

    ASSERT_EQ (device.terminate(), 0);
    const auto report = readJson (reportPath);
    ASSERT_FALSE (report.is_discarded()) << "no JSON report at " << reportPath;
    EXPECT_TRUE (report.value ("accepted", false)) << report.dump (2);
    ASSERT_EQ (report["sessions"].size(), 1u) << report.dump (2);
    const auto& session = report["sessions"][0];
    EXPECT_EQ (session["updateVersion"], 123);
    EXPECT_EQ (session["finishRequests"], 3);
    for (int k = 1; k <= zeq::upd::sectionCount; ++k)
    {
        const auto& section = session["sections"][k - 1];
        SCOPED_TRACE ("section " + std::to_string (k));
        EXPECT_EQ (section["length"], SampleUpdate::lengths[k - 1]);
        if (k == 3)
            EXPECT_EQ (section["state"], "declined");
        else
            EXPECT_TRUE (section.value ("ok", false)) << section.dump();
    }
}

TEST (FirmwareTransferOnUsb, DeviceThatUnplugsDuringADataBlockEndsInErrorAndComesBack)
{
    const SampleUpdate update;
    const std::string reportPath = "/tmp/zeq-usb-unplug-report.json";
    Child device ({ ZEQ_GADGET_DEVICE_PROGRAM, "--report", reportPath, "--fault", "block:3:1=unplug:1000" });
    ASSERT_TRUE (device.waitForLine ("ready"));

    HidCtrl ctrl;
    UsbTransferLink link (ctrl, update.image);
    ASSERT_TRUE (onMessageThread ([&] { return ctrl.initialize (&link, true); }));
    ASSERT_TRUE (waitForConnection (ctrl));

    const bool complete = zeq::transfer::runFirmwareTransfer (link, update.version, update.total, update.table,
                                                              update.image);
    EXPECT_FALSE (complete);

    // The gadget went away and came back by itself; the watcher holds it again.
    EXPECT_TRUE (device.waitForLine ("unplugged"));
    EXPECT_TRUE (device.waitForLine ("plugged"));
    EXPECT_TRUE (waitForConnection (ctrl));
    onMessageThread ([&] { ctrl.finalize(); });

    ASSERT_EQ (device.terminate(), 0);
    const auto report = readJson (reportPath);
    ASSERT_FALSE (report.is_discarded());
    EXPECT_FALSE (report.value ("accepted", true));
    int unplugs = 0;
    for (const auto& packet : report["packets"])
        if (packet.value ("fault", "") == "unplug")
        {
            ++unplugs;
            EXPECT_EQ (packet["section"], 3);
            EXPECT_EQ (packet["block"], 1);
        }
    EXPECT_EQ (unplugs, 1) << report.dump (2);
}

/** The owner of a HidCtrl that counts arrivals and removals. */
struct CountingOwner : public HidHandler
{
    Waiter waiter;
    int matching = 0, removal = 0;
    void matchingCallBack() override
    {
        waiter.update ([&] { ++matching; });
    }
    void removalCallBack() override
    {
        waiter.update ([&] { ++removal; });
    }
    void inputCallBack() override {}
};

TEST (GadgetProgramOnUsb, PlugsAndUnplugsOnCommandAndCleansUpOnQuit)
{
    const std::string fifo = "/tmp/zeq-gadget-commands";
    ::unlink (fifo.c_str());
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    Child device ({ ZEQ_GADGET_DEVICE_PROGRAM, "--unplugged", "--commands", fifo, "--name", "zeqcmd" });
    ASSERT_TRUE (device.waitForLine ("ready"));
    const int commands = ::open (fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE (commands, 0);
    auto send = [&] (const std::string& line) {
        return ::write (commands, (line + "\n").data(), line.size() + 1) == static_cast<ssize_t> (line.size() + 1);
    };

    HidCtrl ctrl;
    CountingOwner owner;
    ASSERT_TRUE (onMessageThread ([&] { return ctrl.initialize (&owner, true); }));
    EXPECT_EQ (ctrl.connection.load(), HidCtrl::connNone);

    ASSERT_TRUE (send ("plug"));
    EXPECT_TRUE (device.waitForLine ("plugged"));
    EXPECT_TRUE (owner.waiter.waitFor ([&] { return owner.matching == 1; }));
    EXPECT_EQ (ctrl.version.load(), 100); // the default release number 0x0100

    ASSERT_TRUE (send ("unplug"));
    EXPECT_TRUE (device.waitForLine ("unplugged"));
    EXPECT_TRUE (owner.waiter.waitFor ([&] { return owner.removal == 1; }));
    onMessageThread ([&] { ctrl.finalize(); });

    ASSERT_TRUE (send ("quit"));
    EXPECT_TRUE (device.waitForLine ("stopped"));
    EXPECT_EQ (device.terminate(), 0);
    ::close (commands);
    ::unlink (fifo.c_str());
    EXPECT_NE (::access ("/sys/kernel/config/usb_gadget/zeqcmd", F_OK), 0) << "the gadget was left in configfs";
}

} // namespace
