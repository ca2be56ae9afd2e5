// zequpd for a service bench on the USB gadgets of the test VM (run by bench_benchmarks.sh, as
// root, with zeq_gadget_device programs already started and driven through their command FIFOs):
//
//   together --single FIFO --others FIFO... --runs R -- COMMAND...
//       COMMAND (zequpd flash --all ...) R times with the single device plugged in and R times with
//       the others plugged in too, alternately: the wall time of each, and their ratio; the CPU
//       time of the whole run (zequpd and its children) per device, and the parent's and each
//       child's own; the peak resident memory of the parent and of each child.
//   station --plug FIFO... --cycles N -- COMMAND...
//       COMMAND (zequpd flash --each ...) running throughout; N times a device is plugged in (the
//       FIFOs in turn) and unplugged once its result is in: from the kernel's hidraw add event to
//       the first packet of its update (zequpd's start event, which the start packet follows at
//       once), median and p95.
#include "UsbPlugTiming.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using namespace zeq::bench;

/** A command running with its standard output read line by line on a thread of its own. */
class Command
{
public:
    using LineHandler = std::function<void (const std::string&, Clock::time_point)>;

    Command (const std::vector<std::string>& args, LineHandler handler)
        : onLine (std::move (handler))
    {
        int fds[2];
        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init (&files);
        posix_spawn_file_actions_adddup2 (&files, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen (&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        if (::posix_spawn (&pid, argv[0], &files, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&files);
        ::close (fds[1]);
        output = fds[0];
        reader = std::thread ([this] { read(); });
    }

    ~Command()
    {
        if (pid > 0 && ! waited)
        {
            ::kill (pid, SIGTERM);
            wait();
        }
        if (reader.joinable())
            reader.join();
        if (output >= 0)
            ::close (output);
    }

    bool started() const { return pid > 0; }
    pid_t id() const { return pid; }

    /** Its exit status once it has ended. */
    int wait()
    {
        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        waited = true;
        if (reader.joinable())
            reader.join();
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    void stop() { ::kill (pid, SIGINT); }

private:
    void read()
    {
        std::string pending;
        char chunk[4096];
        for (;;)
        {
            const auto n = ::read (output, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            const auto now = Clock::now();
            pending.append (chunk, static_cast<std::size_t> (n));
            for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
            {
                if (onLine)
                    onLine (pending.substr (0, end), now);
                pending.erase (0, end + 1);
            }
        }
    }

    LineHandler onLine;
    pid_t pid = -1;
    int output = -1;
    bool waited = false;
    std::thread reader;
};

/** The peak resident memory (VmHWM, KB) and the CPU time of a process and of each of its
    descendants, looked at every 10 ms while they run (a process's CPU time as last seen, so up to
    one look short of its whole). */
class ProcessWatch
{
public:
    explicit ProcessWatch (pid_t root)
        : top (root),
          thread ([this] { run(); })
    {
    }

    ~ProcessWatch() { finish(); }

    long parentKb() const { return peaks.count (top) != 0 ? peaks.at (top) : -1; }

    /** The children's peaks (every descendant but the root), in KB. */
    std::vector<double> childrenKb() const { return ofChildren (peaks); }

    /** The root's CPU time (user and system), in ms. */
    double parentCpuMs() const { return cpu.count (top) != 0 ? cpu.at (top) : 0.0; }

    /** Each child's CPU time (user and system), in ms. */
    std::vector<double> childrenCpuMs() const { return ofChildren (cpu); }

    /** Ends the watch; call before reading the figures. */
    void finish()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

private:
    template <typename Value>
    std::vector<double> ofChildren (const std::map<pid_t, Value>& byProcess) const
    {
        std::vector<double> values;
        for (const auto& [pid, value] : byProcess)
            if (pid != top)
                values.push_back (static_cast<double> (value));
        return values;
    }

    /** The fields of /proc/PID/stat after the command's name (the third field first); empty when
        the process has gone. */
    static std::vector<std::string> statOf (pid_t pid)
    {
        std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
        std::string text;
        std::getline (stat, text);
        std::vector<std::string> fields;
        const auto close = text.rfind (')');
        if (close == std::string::npos)
            return fields;
        std::istringstream rest (text.substr (close + 1));
        for (std::string field; rest >> field;)
            fields.push_back (field);
        return fields;
    }

    static pid_t parentOf (pid_t pid)
    {
        const auto fields = statOf (pid);
        return fields.size() > 1 ? static_cast<pid_t> (std::atoi (fields[1].c_str())) : -1;
    }

    /** utime and stime (fields 14 and 15 of stat), in ms; negative when the process has gone. */
    static double cpuMsOf (pid_t pid)
    {
        const auto fields = statOf (pid);
        if (fields.size() < 13)
            return -1.0;
        const double ticks = std::atof (fields[11].c_str()) + std::atof (fields[12].c_str());
        return ticks * 1000.0 / static_cast<double> (::sysconf (_SC_CLK_TCK));
    }

    static long peakOf (pid_t pid)
    {
        std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("VmHWM:", 0) == 0)
                return std::strtol (line.c_str() + 6, nullptr, 10);
        return -1;
    }

    void look()
    {
        std::map<pid_t, pid_t> parents;
        if (DIR* proc = ::opendir ("/proc"))
        {
            while (const dirent* entry = ::readdir (proc))
                if (const pid_t pid = static_cast<pid_t> (std::atoi (entry->d_name)); pid > 0)
                    parents[pid] = parentOf (pid);
            ::closedir (proc);
        }
        std::set<pid_t> tree { top };
        for (bool grew = true; grew;)
        {
            grew = false;
            for (const auto& [pid, parent] : parents)
                if (tree.count (parent) != 0 && tree.insert (pid).second)
                    grew = true;
        }
        for (const auto pid : tree)
        {
            if (const long peak = peakOf (pid); peak > 0)
                peaks[pid] = std::max (peaks[pid], peak);
            if (const double ms = cpuMsOf (pid); ms >= 0.0)
                cpu[pid] = std::max (cpu[pid], ms);
        }
    }

    void run()
    {
        while (! stopping)
        {
            look();
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    const pid_t top;
    std::map<pid_t, long> peaks;
    std::map<pid_t, double> cpu;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

void tell (const std::string& fifo, const char* command)
{
    std::ofstream (fifo) << command << "\n";
}

double cpuMsOfChildren()
{
    rusage usage {};
    ::getrusage (RUSAGE_CHILDREN, &usage);
    const auto ms = [] (const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

/** Plugs (or unplugs) the devices of fifos and waits for the kernel to add (remove) each one's node. */
bool plugAll (UeventClock& uevents, const std::vector<std::string>& fifos, bool plug)
{
    for (const auto& fifo : fifos)
    {
        const auto mark = uevents.mark();
        tell (fifo, plug ? "plug" : "unplug");
        if (! uevents.waitFor (plug ? "add" : "remove", mark))
            return false;
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (500)); // the nodes' other uevents settle
    return true;
}

struct Run
{
    double wallMs = 0, cpuMs = 0;
    long parentKb = -1;
    double parentCpuMs = 0;
    std::vector<double> childKb, childCpuMs;
    int status = -1;
};

Run runOnce (const std::vector<std::string>& command)
{
    Run run;
    const double cpuBefore = cpuMsOfChildren();
    const auto began = Clock::now();
    Command c (command, {});
    if (! c.started())
        return run;
    ProcessWatch watch (c.id());
    run.status = c.wait();
    run.wallMs = msBetween (began, Clock::now());
    watch.finish();
    run.cpuMs = cpuMsOfChildren() - cpuBefore;
    run.parentKb = watch.parentKb();
    run.childKb = watch.childrenKb();
    run.parentCpuMs = watch.parentCpuMs();
    run.childCpuMs = watch.childrenCpuMs();
    return run;
}

/** single's device stays plugged in throughout; others' (unplugged at the start) come and go. */
int together (const std::vector<std::string>& others, int runs, const std::vector<std::string>& command)
{
    UeventClock uevents;
    bool othersPlugged = false;
    std::vector<double> wall1, wall4, cpu1, cpu4, parentCpu1, parentCpu4, childCpu, parentKb, childKb;
    for (int r = 0; r < runs; ++r)
    {
        for (const bool all : { false, true })
        {
            if (othersPlugged != all && ! plugAll (uevents, others, all))
            {
                std::fprintf (stderr, "the other devices did not %s\n", all ? "come" : "go");
                return 1;
            }
            othersPlugged = all;
            const auto run = runOnce (command);
            if (run.status != 0)
            {
                std::fprintf (stderr, "the update of %s ended with status %d\n", all ? "all devices" : "one device",
                              run.status);
                return 1;
            }
            const double devices = all ? static_cast<double> (others.size() + 1) : 1.0;
            (all ? wall4 : wall1).push_back (run.wallMs);
            (all ? cpu4 : cpu1).push_back (run.cpuMs / devices);
            (all ? parentCpu4 : parentCpu1).push_back (run.parentCpuMs);
            childCpu.insert (childCpu.end(), run.childCpuMs.begin(), run.childCpuMs.end());
            parentKb.push_back (static_cast<double> (run.parentKb));
            childKb.insert (childKb.end(), run.childKb.begin(), run.childKb.end());
        }
    }
    const auto n = std::to_string (others.size() + 1);
    printSummaryHeader();
    printSummary ("flash --all, 1 device: wall", summarise (wall1));
    printSummary (("flash --all, " + n + " devices: wall").c_str(), summarise (wall4));
    printSummary ("CPU per device, 1 device", summarise (cpu1));
    printSummary (("CPU per device, " + n + " devices").c_str(), summarise (cpu4));
    printSummary ("CPU of the parent, 1 device", summarise (parentCpu1));
    printSummary (("CPU of the parent, " + n + " devices").c_str(), summarise (parentCpu4));
    printSummary ("CPU of each child (one device's flash)", summarise (childCpu));
    const auto rss = [] (const char* name, const Summary& s) {
        std::printf ("%-44s %6zu %9.0f %9.0f %9.0f %9.0f\n", name, s.count, s.min, s.median, s.p95, s.max);
    };
    std::printf ("%-44s %6s %9s %9s %9s %9s\n", "peak resident memory (KB)", "n", "min", "median", "p95", "max");
    rss ("parent (flash --all)", summarise (parentKb));
    rss ("each child (one device's flash)", summarise (childKb));
    std::printf ("wall time, %s devices / 1 device (medians): %.2fx\n", n.c_str(),
                 summarise (wall4).median / summarise (wall1).median);
    return 0;
}

int station (const std::vector<std::string>& fifos, int cycles, const std::vector<std::string>& command)
{
    UeventClock uevents;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<nlohmann::json, Clock::time_point>> events;
    Command c (command, [&] (const std::string& line, Clock::time_point at) {
        auto e = nlohmann::json::parse (line, nullptr, false);
        if (e.is_discarded())
            return;
        const std::lock_guard<std::mutex> hold (lock);
        events.emplace_back (std::move (e), at);
        changed.notify_all();
    });
    if (! c.started())
        return 1;
    // The time zequpd's first event of kind came, from position from in its lines on.
    const auto waitEvent = [&] (const char* kind, std::size_t from) -> std::optional<Clock::time_point> {
        std::unique_lock<std::mutex> hold (lock);
        std::optional<Clock::time_point> at;
        changed.wait_for (hold, std::chrono::seconds (120), [&] {
            for (std::size_t i = from; i < events.size(); ++i)
                if (events[i].first.value ("event", "") == kind)
                {
                    at = events[i].second;
                    return true;
                }
            return false;
        });
        return at;
    };
    const auto position = [&] {
        const std::lock_guard<std::mutex> hold (lock);
        return events.size();
    };

    std::this_thread::sleep_for (std::chrono::seconds (2)); // station mode is waiting
    std::vector<double> toFirstPacket;
    for (int i = 0; i < cycles; ++i)
    {
        const auto& fifo = fifos[static_cast<std::size_t> (i) % fifos.size()];
        const auto mark = uevents.mark();
        const auto from = position();
        tell (fifo, "plug");
        const auto added = uevents.waitFor ("add", mark);
        const auto first = waitEvent ("start", from);
        const auto done = waitEvent ("result", from);
        if (! added || ! first || ! done)
        {
            std::fprintf (stderr, "cycle %d: no %s\n", i + 1, ! added ? "add event" : ! first ? "start" : "result");
            c.stop();
            return 1;
        }
        toFirstPacket.push_back (msBetween (*added, *first));
        const auto gone = uevents.mark();
        tell (fifo, "unplug");
        uevents.waitFor ("remove", gone);
    }
    c.stop();
    const int status = c.wait();
    printSummaryHeader();
    printSummary ("station: kernel add event -> first packet", summarise (toFirstPacket));
    return status == 0 ? 0 : 1;
}

int usage()
{
    std::fprintf (stderr,
                  "usage: usb_bench_benchmark together --single FIFO --others FIFO... --runs R -- COMMAND...\n"
                  "       usb_bench_benchmark station --plug FIFO... --cycles N -- COMMAND...\n");
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];
    std::string single;
    std::vector<std::string> fifos, command;
    int count = 3;
    std::vector<std::string>* list = nullptr;
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--")
        {
            command.assign (argv + i + 1, argv + argc);
            break;
        }
        if (arg == "--single" && i + 1 < argc)
            single = argv[++i];
        else if (arg == "--others" || arg == "--plug")
            list = &fifos;
        else if ((arg == "--runs" || arg == "--cycles") && i + 1 < argc)
            count = std::atoi (argv[++i]);
        else if (list != nullptr && arg.rfind ("--", 0) != 0)
            list->push_back (arg);
        else
            return usage();
    }
    if (command.empty() || fifos.empty() || count < 1)
        return usage();
    if (mode == "together" && ! single.empty())
        return together (fifos, count, command);
    if (mode == "station")
        return station (fifos, count, command);
    return usage();
}
