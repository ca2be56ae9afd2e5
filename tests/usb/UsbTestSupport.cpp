/*
 * Gives the USB tests their view of the host and of helper programs. Device presence is read from
 * sysfs by polling, independently of the controller under test. A child program is started with
 * its standard output on a pipe, followed line by line, and ended with SIGTERM. Both kinds of
 * waiting give up after guardTime and return false, so a missing device or a silent child fails a
 * test instead of hanging it.
 */
#include "UsbTestSupport.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zeq::usbtest
{

namespace
{
// Returns empty text when the file cannot be opened, so a device that vanishes during the
// directory scan simply does not match.
std::string readFile (const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen (path.c_str(), "re"))
    {
        char buffer[512];
        std::size_t n;
        while ((n = std::fread (buffer, 1, sizeof buffer, f)) > 0)
            text.append (buffer, n);
        std::fclose (f);
    }
    return text;
}
} // namespace

std::vector<std::string> hidrawNodesFor (std::uint16_t vendorID, std::uint16_t productID)
{
    // A HID device's uevent names it as HID_ID=<bus>:<vendor>:<product>, bus 0003 being USB.
    char id[64];
    // IDs are padded to eight upper-case digits, so 0x12ab is sought as 000012AB. The closing
    // newline ties the match to the end of the line.
    std::snprintf (id, sizeof id, "HID_ID=0003:%08X:%08X\n", vendorID, productID);
    std::vector<std::string> nodes;
    if (DIR* dir = ::opendir ("/sys/class/hidraw"))
    {
        while (const dirent* entry = ::readdir (dir))
        {
            const std::string name = entry->d_name;
            if (name[0] == '.')
                continue;
            if (readFile ("/sys/class/hidraw/" + name + "/device/uevent").find (id) != std::string::npos)
                nodes.push_back ("/dev/" + name);
        }
        ::closedir (dir);
    }
    return nodes;
}

bool waitForHidraw (std::uint16_t vendorID, std::uint16_t productID, bool present)
{
    const auto due = std::chrono::steady_clock::now() + guardTime;
    // Loops while the state is the unwanted one: no nodes when present is true, some nodes when it
    // is false.
    while (hidrawNodesFor (vendorID, productID).empty() == present)
    {
        if (std::chrono::steady_clock::now() > due)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

Child::Child (const std::vector<std::string>& argv)
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 makes as
    // descriptor 1 stays open there.
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);
    pid_t child = -1;
    if (::posix_spawn (&child, args[0], &actions, nullptr, args.data(), environ) == 0)
        pid = child;
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    outFd = fds[0];
}

Child::~Child()
{
    terminate();
    if (outFd >= 0)
        ::close (outFd);
}

// Lines passed over on the way are consumed, so waits must follow the order of the output. Text
// after the match stays in pending for the next call.
bool Child::waitForLine (const std::string& line)
{
    const auto due = std::chrono::steady_clock::now() + guardTime;
    for (;;)
    {
        std::string::size_type end;
        while ((end = pending.find ('\n')) != std::string::npos)
        {
            lines.push_back (pending.substr (0, end));
            pending.erase (0, end + 1);
            if (lines.back() == line)
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (due - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || outFd < 0)
            return false;
        pollfd fd { outFd, POLLIN, 0 };
        // A timeout or an interrupted poll goes round again, where the remaining time decides.
        if (::poll (&fd, 1, static_cast<int> (left)) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read (outFd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append (buffer, static_cast<std::size_t> (n));
    }
}

int Child::terminate()
{
    // Lets the destructor follow an explicit call without signalling twice. It also keeps kill
    // from getting -1 or 0, which would address many processes rather than one child.
    if (pid <= 0 || ended)
        return status;
    ::kill (pid, SIGTERM);
    int raw = 0;
    while (::waitpid (pid, &raw, 0) < 0 && errno == EINTR)
    {
    }
    ended = true;
    // A child killed by the signal gives -1; 0 requires that it handles SIGTERM and exits
    // normally.
    status = WIFEXITED (raw) ? WEXITSTATUS (raw) : -1;
    return status;
}

} // namespace zeq::usbtest
