// Measures a GUI program's start-up on an X display: the time from exec until its window shows
// its first frame (a given pixel of the window's content has the expected colour), and its
// resident memory one second later. Usage:
//   startup_probe RUNS CLASS RRGGBB PROGRAM [ARGS...]
// Prints the median and each run's figures.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Accepts an exact, case-sensitive match on either half of the window's class hint, the instance
// name or the class name. Xlib allocates both strings for the caller, so they are freed once the
// result is held in match.
bool hasClass (Display* d, Window w, const char* wanted)
{
    XClassHint hint {};
    if (XGetClassHint (d, w, &hint) == 0)
        return false;
    const bool match = (hint.res_name != nullptr && std::strcmp (hint.res_name, wanted) == 0)
                       || (hint.res_class != nullptr && std::strcmp (hint.res_class, wanted) == 0);
    XFree (hint.res_name);
    XFree (hint.res_class);
    return match;
}

// Returns the first listed window that matches, or 0 if the property is absent or nothing matches.
// The match goes by class and not by process, so no other window of that class may be open during
// a run.
Window findClient (Display* d, const char* wanted)
{
    // The window manager lists the windows it manages in _NET_CLIENT_LIST.
    Atom list = XInternAtom (d, "_NET_CLIENT_LIST", False);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    // The length 1024 counts 32-bit units, so up to 1024 window ids are read. An absent property
    // still returns Success, hence the separate null test on data.
    if (XGetWindowProperty (d, DefaultRootWindow (d), list, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after,
                            &data)
            == Success
        && data != nullptr)
    {
        auto* windows = reinterpret_cast<Window*> (data);
        for (unsigned long i = 0; i < count && found == 0; ++i)
            if (hasClass (d, windows[i], wanted))
                found = windows[i];
        XFree (data);
    }
    return found;
}

// Samples one pixel, at half the width and four rows above the bottom: a 406 x 156 window is read
// at (203, 152). The window must be viewable first, because XGetImage fails on an unmapped one.
// The mask keeps the low 24 bits, to compare with RRGGBB.
bool showsColour (Display* d, Window w, unsigned long rgb)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes (d, w, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage (d, w, attributes.width / 2, attributes.height - 4, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const unsigned long pixel = XGetPixel (image, 0, 0) & 0xFFFFFF;
    XDestroyImage (image);
    return pixel == rgb;
}

// Skips the six characters of "VmRSS:" and lets strtol pass the blanks and stop at the unit. Gives
// -1 if the process or the line is gone.
long residentKiB (pid_t pid)
{
    std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::strtol (line.c_str() + 6, nullptr, 10);
    return -1;
}

// Xlib's default handler ends the program; returning lets the failed call report 0 or null, which
// the helpers test.
int ignoreErrors (Display*, XErrorEvent*)
{
    return 0;
} // windows may vanish while we look
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: startup_probe RUNS CLASS RRGGBB PROGRAM [ARGS...]\n");
        return 2;
    }

    const int runs = std::atoi (argv[1]);
    const char* wanted = argv[2];
    const unsigned long colour = std::strtoul (argv[3], nullptr, 16);

    Display* d = XOpenDisplay (nullptr);
    if (d == nullptr)
    {
        std::fprintf (stderr, "startup_probe: no X display\n");
        return 2;
    }
    XSetErrorHandler (ignoreErrors);

    std::vector<double> times;
    std::vector<long> memory;

    for (int run = 0; run < runs; ++run)
    {
        // Taken before fork, so process creation and exec count towards the figure.
        const auto start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0)
        {
            execv (argv[4], argv + 4);
            // Reached only if execv fails. _exit leaves the stdio buffers copied from the parent
            // unflushed; the parent then sees no window and runs into the 20 s limit.
            _exit (127);
        }

        double ms = -1;
        while (Clock::now() - start < std::chrono::seconds (20))
        {
            if (Window w = findClient (d, wanted); w != 0 && showsColour (d, w, colour))
            {
                ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
                break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }

        std::this_thread::sleep_for (std::chrono::seconds (1));
        const long rss = residentKiB (pid);
        // Memory has to be read before this. waitpid then reaps the child, so none is left when a
        // run without a frame returns below.
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);

        if (ms < 0)
        {
            std::fprintf (stderr, "startup_probe: run %d showed no frame\n", run + 1);
            return 1;
        }
        std::printf ("run %d: first frame %.1f ms, RSS %ld KiB\n", run + 1, ms, rss);
        times.push_back (ms);
        memory.push_back (rss);
        // Let the window manager forget the window before the next run.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
    }

    // Each list is sorted on its own, so the two medians can come from different runs. With 4
    // runs, index 2 picks the upper middle value.
    std::sort (times.begin(), times.end());
    std::sort (memory.begin(), memory.end());
    std::printf ("median: first frame %.1f ms, RSS %ld KiB\n", times[times.size() / 2], memory[memory.size() / 2]);
    XCloseDisplay (d);
    return 0;
}
