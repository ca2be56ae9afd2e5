// Windows: the answer typed on the console. The console reads a line itself (echo, editing) in
// ReadConsoleW, which cannot be given a time-out: it runs on a thread of its own while the
// command's thread looks every 50 ms whether a stop came instead.
#include "TerminalAnswer.h"

#include <windows.h>
#include <io.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace zeq::tool
{

namespace
{
/** A line being read, shared by its reading thread and the thread waiting for it. */
struct PendingLine
{
    std::mutex lock;
    std::condition_variable done;
    bool ended = false;
    std::optional<std::string> line;
};

std::string utf8Of (const std::wstring& text)
{
    const int bytes = WideCharToMultiByte (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), nullptr, 0, nullptr,
                                           nullptr);
    std::string result (static_cast<std::size_t> (bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), result.data(), bytes, nullptr,
                             nullptr);
    return result;
}

/** One line from the console, without its line end; nullopt when the input ends (Ctrl+Z, a read
    that fails, as one cut short by Ctrl+C does). */
std::optional<std::string> readConsoleLine (HANDLE console)
{
    std::wstring text;
    wchar_t chunk[256];
    for (;;)
    {
        DWORD read = 0;
        if (! ReadConsoleW (console, chunk, 256, &read, nullptr) || read == 0)
            break;
        text.append (chunk, read);
        const auto end = text.find (L'\n');
        if (end != std::wstring::npos)
        {
            text.erase (end);
            if (! text.empty() && text.back() == L'\r')
                text.pop_back();
            if (! text.empty() && text.front() == L'\x1a')
                return std::nullopt; // Ctrl+Z and Enter: the console's end of input
            return utf8Of (text);
        }
    }
    return text.empty() ? std::nullopt : std::optional<std::string> (utf8Of (text));
}

/** Reads a line, or gives up when stop comes first: the reading thread is then left to end with
    the console's next line (or with the process, which a stop ends soon). */
std::optional<std::string> readLine (HANDLE console, const StopRequest& stop)
{
    auto pending = std::make_shared<PendingLine>();
    std::thread ([console, pending] {
        auto line = readConsoleLine (console);
        const std::lock_guard<std::mutex> hold (pending->lock);
        pending->line = std::move (line);
        pending->ended = true;
        pending->done.notify_all();
    }).detach();

    std::unique_lock<std::mutex> hold (pending->lock);
    while (! pending->done.wait_for (hold, std::chrono::milliseconds (50), [&] { return pending->ended; }))
        if (stop.requested())
            return std::nullopt;
    return pending->line;
}
} // namespace

void answerOnTerminal (Environment& env, int fd)
{
    const auto console = reinterpret_cast<HANDLE> (_get_osfhandle (fd));
    DWORD mode = 0;
    env.inIsTerminal = console != INVALID_HANDLE_VALUE && GetConsoleMode (console, &mode) != 0;
    // Both the lines the console holds and keys not yet read go: a "y" and Enter typed while
    // zequpd waited for the device must not answer a question asked later.
    env.discardTypedAhead = [console] { FlushConsoleInputBuffer (console); };
    env.readAnswer = [console, &stop = env.stop] { return readLine (console, stop); };
}

} // namespace zeq::tool
