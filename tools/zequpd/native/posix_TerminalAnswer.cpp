#include "TerminalAnswer.h"

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace zeq::tool
{

namespace
{
/** Reads one line from fd, looking every 50 ms whether a stop came instead. */
std::optional<std::string> readLine (int fd, const StopRequest& stop)
{
    std::string line;
    for (;;)
    {
        if (stop.requested())
            return std::nullopt;
        pollfd in { fd, POLLIN, 0 };
        const int ready = ::poll (&in, 1, 50);
        if (ready <= 0)
            continue;
        char c = 0;
        const auto n = ::read (fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return line.empty() ? std::nullopt : std::optional<std::string> (line);
        if (c == '\n')
            return line;
        line += c;
    }
}
} // namespace

void answerOnTerminal (Environment& env, int fd)
{
    env.inIsTerminal = ::isatty (fd) == 1;
    // Both the lines the terminal holds for reading and the one still being typed go: a "y" and
    // Enter typed while zequpd waited for the device must not answer a question asked later.
    env.discardTypedAhead = [fd] { ::tcflush (fd, TCIFLUSH); };
    env.readAnswer = [fd, &stop = env.stop] { return readLine (fd, stop); };
}

} // namespace zeq::tool
