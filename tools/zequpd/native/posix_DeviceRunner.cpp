// POSIX: each child a process of this executable started with posix_spawn, its standard output a
// pipe the parent reads, stopped with SIGTERM.
#include "DeviceRunner.h"

#include "ProgramPath.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zeq::tool
{

namespace
{
/** The signals the program takes as its stop request (posix_Program.cpp): blocked in the parent's
    threads, so a child would inherit them blocked; each child gets them back as the system's
    defaults are, and takes them as its own stop. */
constexpr int stopSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE };

class ProcessChild final : public DeviceChild
{
public:
    ProcessChild (pid_t p, int outputFd)
        : pid (p),
          output (outputFd)
    {
    }

    ~ProcessChild() override
    {
        stop();
        ::close (output); // a child still writing ends on its broken pipe, as a stop
        if (! reaped)
            wait();
    }

    std::optional<std::string> readLine() override
    {
        for (;;)
        {
            const auto end = buffer.find ('\n');
            if (end != std::string::npos)
            {
                auto line = buffer.substr (0, end);
                buffer.erase (0, end + 1);
                return line;
            }
            char chunk[4096];
            const auto n = ::read (output, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                if (buffer.empty())
                    return std::nullopt;
                auto last = std::move (buffer); // a last line without its newline
                buffer.clear();
                return last;
            }
            buffer.append (chunk, static_cast<std::size_t> (n));
        }
    }

    void stop() override
    {
        // Under the lock the child is not yet reaped, so its pid is still its own.
        const std::lock_guard<std::mutex> hold (lock);
        if (! reaped)
            ::kill (pid, SIGTERM);
    }

    int wait() override
    {
        // Waits for the end without reaping, so that stop never signals a pid the system has
        // given to another process meanwhile; then reaps under the lock.
        siginfo_t info {};
        while (::waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR)
        {
        }
        const std::lock_guard<std::mutex> hold (lock);
        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        reaped = true;
        if (WIFSIGNALED (status))
            return 128 + WTERMSIG (status);
        return WIFEXITED (status) ? WEXITSTATUS (status) : 1;
    }

private:
    const pid_t pid;
    const int output;
    std::string buffer; ///< read and not yet handed out
    std::mutex lock;
    bool reaped = false;
};

class ProcessRunner final : public DeviceRunner
{
public:
    explicit ProcessRunner (std::string executable)
        : program (std::move (executable))
    {
    }

    std::unique_ptr<DeviceChild> start (const std::vector<std::string>& args, std::string& error) override
    {
        int fds[2];
        if (program.empty() || ::pipe2 (fds, O_CLOEXEC) != 0)
        {
            error = program.empty() ? "the program's own path is not known" : std::strerror (errno);
            return nullptr;
        }

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init (&files);
        posix_spawn_file_actions_addopen (&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2 (&files, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen (&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t none, defaults;
        sigemptyset (&none);
        sigemptyset (&defaults);
        for (const int s : stopSignals)
            sigaddset (&defaults, s);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        std::vector<char*> argv { const_cast<char*> (program.c_str()) };
        for (const auto& arg : args)
            argv.push_back (const_cast<char*> (arg.c_str()));
        argv.push_back (nullptr);

        pid_t pid = 0;
        const int spawned = ::posix_spawn (&pid, program.c_str(), &files, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy (&files);
        posix_spawnattr_destroy (&attributes);
        ::close (fds[1]);
        if (spawned != 0)
        {
            ::close (fds[0]);
            error = std::strerror (spawned);
            return nullptr;
        }
        return std::make_unique<ProcessChild> (pid, fds[0]);
    }

private:
    const std::string program;
};
} // namespace

std::shared_ptr<DeviceRunner> makeProcessRunner (std::string program)
{
    return std::make_shared<ProcessRunner> (std::move (program));
}

std::shared_ptr<DeviceRunner> makeProgramRunner()
{
    return makeProcessRunner (programPath());
}

} // namespace zeq::tool
