// Linux's own parts of the native HID host: a new hidraw node identified from sysfs, the report
// source over a node, the access check, and holding a node for one program (also while another
// program looks at it).
#include "hid/native/linux_HidChangeMonitor.h"
#include "hid/HidAccessTracker.h"
#include "hid/HidNodeAccess.h"
#include "hid/HidNodeLock.h"
#include "hid/HidReportSource.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zeq::testing
{
namespace
{
using namespace zeq::platform;
namespace fs = std::filesystem;

/** A private folder that is removed again. */
struct TempFolder
{
    TempFolder()
        : path (fs::path (::testing::TempDir()) / ("hidhost-" + std::to_string (::getpid())))
    {
        fs::create_directories (path);
    }
    ~TempFolder() { fs::remove_all (path); }
    fs::path path;
};

void write (const fs::path& file, const std::string& text)
{
    fs::create_directories (file.parent_path());
    std::ofstream (file) << text;
}

TEST (HidrawIdentityTest, ReadsHidIdAndTheUsbReleaseNumberFromSysfs)
{
    TempFolder sys;
    // …/<usb device>/<interface>/<hid device>/hidraw/hidrawN, as the kernel lays it out; the USB
    // device's folder is named by its port chain.
    const auto usb = sys.path / "usb1" / "1-2" / "1-2.3";
    const auto hid = usb / "1-2.3:1.0" / "0003:F055:0470.0001";
    fs::create_directories (hid / "hidraw" / "hidraw0");
    write (hid / "uevent", "DRIVER=hid-generic\nHID_ID=0003:0000F055:00000470\nHID_NAME=ZEQ ZEQ-470\n");
    write (usb / "bcdDevice", "0123\n");
    write (usb / "serial", "ZEQ0001\n");

    HidChange change;
    identifyHidrawNode ((hid / "hidraw" / "hidraw0").string(), change);
    EXPECT_TRUE (change.identified);
    EXPECT_EQ (change.vendorID, 0xF055);
    EXPECT_EQ (change.productID, 0x0470);
    EXPECT_EQ (change.releaseNumber, 0x0123);
    EXPECT_EQ (change.port, "1-2.3");
    EXPECT_EQ (change.serial, "ZEQ0001");

    // A device without a serial string has none.
    fs::remove (usb / "serial");
    identifyHidrawNode ((hid / "hidraw" / "hidraw0").string(), change);
    EXPECT_EQ (change.port, "1-2.3");
    EXPECT_EQ (change.serial, "");

    // Another bus has no USB release number; a node without HID_ID is not identified.
    write (hid / "uevent", "HID_ID=0005:0000046D:0000B01A\n");
    identifyHidrawNode ((hid / "hidraw" / "hidraw0").string(), change);
    EXPECT_TRUE (change.identified);
    EXPECT_EQ (change.releaseNumber, 0);
    write (hid / "uevent", "DRIVER=hid-generic\n");
    identifyHidrawNode ((hid / "hidraw" / "hidraw0").string(), change);
    EXPECT_FALSE (change.identified);
}

TEST (HidReportSourceTest, ReadsReportsWakesAndSeesTheEnd)
{
    // A FIFO stands in for the hidraw node: the same open, poll and read.
    TempFolder folder;
    const auto node = (folder.path / "hidraw").string();
    ASSERT_EQ (::mkfifo (node.c_str(), 0600), 0);
    EXPECT_EQ (HidReportSource::open ((folder.path / "missing").string()), nullptr);

    auto source = HidReportSource::open (node);
    ASSERT_NE (source, nullptr);
    const int device = ::open (node.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE (device, 0);

    unsigned char report[64] = { 0xF8, 42 };
    ASSERT_EQ (::write (device, report, sizeof report), 64);
    unsigned char buffer[4096] {};
    EXPECT_EQ (source->read (buffer, sizeof buffer), 64);
    EXPECT_EQ (buffer[1], 42);

    std::thread waker ([&] { source->wake(); });
    EXPECT_EQ (source->read (buffer, sizeof buffer), 0); // woken while idle
    waker.join();
    EXPECT_EQ (source->read (buffer, sizeof buffer), 0); // and stays woken

    auto again = HidReportSource::open (node);
    ASSERT_NE (again, nullptr);
    ::close (device); // the device goes away
    EXPECT_EQ (again->read (buffer, sizeof buffer), -1);
}

TEST (HidReportSourceTest, AReportSentJustBeforeTheDeviceWentIsReadBeforeTheEnd)
{
    // A device that restarts right after its last reply: the reply is still in the node when the
    // node tells that the device has gone, and must not be lost.
    TempFolder folder;
    const auto node = (folder.path / "hidraw").string();
    ASSERT_EQ (::mkfifo (node.c_str(), 0600), 0);
    auto source = HidReportSource::open (node);
    ASSERT_NE (source, nullptr);
    const int device = ::open (node.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE (device, 0);
    unsigned char report[64] = { 0xFA, 100 };
    ASSERT_EQ (::write (device, report, sizeof report), 64);
    ::close (device);

    unsigned char buffer[4096] {};
    EXPECT_EQ (source->read (buffer, sizeof buffer), 64);
    EXPECT_EQ (buffer[0], 0xFA);
    EXPECT_EQ (source->read (buffer, sizeof buffer), -1);
}

// The check itself, on a node that exists and one that does not.
TEST (LinuxHidNodeAccessTest, ChecksTheNodeAsOpenWouldForThisUser)
{
    EXPECT_EQ (hidNodeAccessError ("/dev/null"), 0);
    EXPECT_EQ (hidNodeAccessError ("/dev/zeq-no-such-node"), ENOENT);
}
} // namespace
// One program at a time: a node taken by one holder (here another open of it, as another program
// would have) is in use for the next until the first lets go. The lock is the node's own, so it
// holds across processes; a child process shows it.
TEST (LinuxHidNodeLockTest, OneHolderAtATime)
{
    TempFolder folder;
    const auto node = (folder.path / "hidraw7").string();
    write (node, "");

    auto outcome = HidNodeLock::Outcome::notOpened;
    int error = -1;
    auto first = HidNodeLock::take (node, outcome, error);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (outcome, HidNodeLock::Outcome::taken);
    EXPECT_EQ (error, 0);

    EXPECT_EQ (HidNodeLock::take (node, outcome, error), nullptr);
    EXPECT_EQ (outcome, HidNodeLock::Outcome::inUse);

    const pid_t child = ::fork();
    if (child == 0)
    {
        auto childOutcome = HidNodeLock::Outcome::taken;
        int childError = 0;
        const auto held = HidNodeLock::take (node, childOutcome, childError);
        ::_exit (held == nullptr && childOutcome == HidNodeLock::Outcome::inUse ? 0 : 1);
    }
    int status = -1;
    ::waitpid (child, &status, 0);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "another process could take the node";

    first.reset(); // lets go
    auto second = HidNodeLock::take (node, outcome, error);
    EXPECT_NE (second, nullptr);
    EXPECT_EQ (outcome, HidNodeLock::Outcome::taken);

    EXPECT_EQ (HidNodeLock::take ((folder.path / "no-such-node").string(), outcome, error), nullptr);
    EXPECT_EQ (outcome, HidNodeLock::Outcome::notOpened);
    EXPECT_EQ (error, ENOENT);
}

// Another program looks at whether the node is in use by taking it and letting go at once (every
// updater that starts looks at every ZEQ-470 so). A look that holds the node just then makes
// neither this program's own look see it in use nor its take fail: here the other holds the node
// until this program's first try has closed the node again, and lets go then.
TEST (LinuxHidNodeLockTest, AnotherProgramsLookAtTheNodeIsWaitedOut)
{
    TempFolder folder;
    const auto node = (folder.path / "hidraw8").string();
    write (node, "");
    HidAccessTracker tracker;
    tracker.watch (0xF055, 0x0470);

    for (const bool taking : { false, true })
    {
        SCOPED_TRACE (taking ? "this program takes the node" : "this program looks at the node");
        auto outcome = HidNodeLock::Outcome::notOpened;
        int error = 0;
        auto look = HidNodeLock::take (node, outcome, error);
        ASSERT_NE (look, nullptr);
        const int closes = ::inotify_init1 (IN_CLOEXEC);
        ASSERT_GE (::inotify_add_watch (closes, node.c_str(), IN_CLOSE), 0);
        std::thread other ([&] {
            pollfd firstTry { closes, POLLIN, 0 };
            ::poll (&firstTry, 1, 10000);
            look.reset();
        });

        HidDeviceInfo info { 1, 0xF055, 0x0470, 0x0102, node };
        HidTrackedAccess tracked;
        if (taking)
        {
            EXPECT_TRUE (tracker.holdForThisProgram (info, tracked));
            EXPECT_NE (tracked.held, nullptr);
        }
        else
            tracker.track (info, tracked, std::chrono::steady_clock::now());
        EXPECT_EQ (info.access, HidAccess::granted);
        other.join();
        ::close (closes);
    }
}

// A node another program holds (it is updating that device) is looked at again every second. That
// look takes the node once: waiting out a look, as the first look does, would here wait out a
// hold, which only ends with that program's update, and would keep the host's list locked (and
// this program's own sends waiting) all that while, once a second for each such node. The takes
// are counted by a take of the test's own over the real one.
TEST (LinuxHidNodeLockTest, ANodeInUseIsLookedAtAgainWithOneTake)
{
    TempFolder folder;
    const auto node = (folder.path / "hidraw9").string();
    write (node, "");
    int takes = 0;
    HidAccessTracker tracker ([&takes] (const std::string& path, HidNodeLock::Outcome& outcome, int& error) {
        ++takes;
        return HidNodeLock::take (path, outcome, error);
    });
    tracker.watch (0xF055, 0x0470);

    auto outcome = HidNodeLock::Outcome::notOpened;
    int error = 0;
    auto otherProgram = HidNodeLock::take (node, outcome, error);
    ASSERT_NE (otherProgram, nullptr);

    HidDeviceInfo info { 1, 0xF055, 0x0470, 0x0102, node };
    HidTrackedAccess tracked;
    tracker.track (info, tracked, std::chrono::steady_clock::now());
    EXPECT_EQ (info.access, HidAccess::inUse);
    EXPECT_EQ (takes, HidAccessTracker::takeTries) << "the first look waits out another program's look";

    takes = 0;
    EXPECT_FALSE (tracker.check (info, tracked, std::chrono::steady_clock::now()));
    EXPECT_EQ (info.access, HidAccess::inUse);
    EXPECT_EQ (takes, 1);

    otherProgram.reset(); // that update has ended
    takes = 0;
    EXPECT_TRUE (tracker.check (info, tracked, std::chrono::steady_clock::now()));
    EXPECT_EQ (info.access, HidAccess::granted);
    EXPECT_EQ (takes, 1);

    // This program's own take of its device still waits out a look.
    otherProgram = HidNodeLock::take (node, outcome, error);
    takes = 0;
    EXPECT_FALSE (tracker.holdForThisProgram (info, tracked));
    EXPECT_EQ (info.access, HidAccess::inUse);
    EXPECT_EQ (takes, HidAccessTracker::takeTries);
}

// A program told which device to update (one of several updaters started together, each for its
// own device) looks only at the device on that port: a look opens the node, which powers the
// device up and down again. The devices on other ports are listed as unwatched devices are
// (granted, not held), and the one on the port is looked at and held as before.
TEST (LinuxHidNodeLockTest, WatchedAtOnePortOnlyTheDeviceThereIsLookedAt)
{
    TempFolder folder;
    std::vector<std::string> taken;
    HidAccessTracker tracker ([&taken] (const std::string& path, HidNodeLock::Outcome& outcome, int& error) {
        taken.push_back (path);
        return HidNodeLock::take (path, outcome, error);
    });
    tracker.watch (0xF055, 0x0470);
    tracker.watchOnlyAtPort ("1-2.3");

    struct Node
    {
        const char* name;
        const char* port;
        bool lookedAt;
    };
    for (const auto& n :
         { Node { "hidraw1", "1-2.3", true }, Node { "hidraw2", "1-2.4", false }, Node { "hidraw3", "", false } })
    {
        SCOPED_TRACE (n.name);
        const auto node = (folder.path / n.name).string();
        write (node, "");
        auto outcome = HidNodeLock::Outcome::notOpened;
        int error = 0;
        auto otherProgram = HidNodeLock::take (node, outcome, error); // every node held elsewhere
        ASSERT_NE (otherProgram, nullptr);

        HidDeviceInfo info { 1, 0xF055, 0x0470, 0x0102, node };
        info.port = n.port;
        HidTrackedAccess tracked;
        taken.clear();
        tracker.track (info, tracked, std::chrono::steady_clock::now());
        EXPECT_EQ (! taken.empty(), n.lookedAt);
        EXPECT_EQ (info.access, n.lookedAt ? HidAccess::inUse : HidAccess::granted);
        EXPECT_EQ (tracker.isProbed (info), n.lookedAt);

        otherProgram.reset();
        taken.clear();
        EXPECT_TRUE (tracker.holdForThisProgram (info, tracked));
        EXPECT_EQ (tracked.held != nullptr, n.lookedAt);
        EXPECT_EQ (! taken.empty(), n.lookedAt);
    }
}

} // namespace zeq::testing
