// Windows: zequpd's arguments from the system's command line, the console's control events (and a
// broken pipe) as its stop events, and the console's virtual-terminal processing for the progress
// line.
#include "Program.h"
#include "native/windows_StandardStreams.h"

#include <windows.h>
#include <shellapi.h>

#include <mutex>

namespace zeq::tool
{

namespace
{
std::mutex stopLock;
StopRequest* stopTarget = nullptr; ///< the stop the handler requests; guarded by stopLock

void requestStop()
{
    const std::lock_guard<std::mutex> hold (stopLock);
    if (stopTarget != nullptr)
        stopTarget->request();
}

/** Runs on a thread the system starts for each event. */
BOOL WINAPI onConsoleEvent (DWORD event)
{
    switch (event)
    {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            requestStop();
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            requestStop();
            // The system ends the process as soon as this returns, which would cut the device's
            // report (and the exit status) short: this waits instead, and the process ends when
            // main returns (or when the system's own time-out for a closing console has passed).
            Sleep (INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

class ConsoleStopEvents final : public StopEvents
{
public:
    explicit ConsoleStopEvents (StopRequest& stop)
    {
        {
            const std::lock_guard<std::mutex> hold (stopLock);
            stopTarget = &stop;
        }
        SetConsoleCtrlHandler (&onConsoleEvent, TRUE);
        windows::onBrokenPipe (&requestStop);
    }

    ~ConsoleStopEvents() override
    {
        windows::onBrokenPipe (nullptr);
        SetConsoleCtrlHandler (&onConsoleEvent, FALSE);
        const std::lock_guard<std::mutex> hold (stopLock);
        stopTarget = nullptr;
    }
};

/** The console's output with virtual-terminal processing: on where the console has it (Windows 10
    and later, Windows Terminal, Wine's console), and its mode as it was when this goes. */
class ConsoleOutput final : public ControlSequenceOutput
{
public:
    ConsoleOutput() : handle (GetStdHandle (STD_OUTPUT_HANDLE))
    {
        if (terminalIsDumb() || handle == nullptr || handle == INVALID_HANDLE_VALUE || ! GetConsoleMode (handle, &ownMode))
            return;
        if ((ownMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
            sequences = true;
        else
            sequences = changed = SetConsoleMode (handle, ownMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }

    ~ConsoleOutput() override
    {
        if (changed)
            SetConsoleMode (handle, ownMode);
    }

    bool available() const override { return sequences; }

private:
    const HANDLE handle;
    DWORD ownMode = 0;
    bool sequences = false;
    bool changed = false;
};

std::string utf8Of (const wchar_t* text)
{
    const int bytes = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result (static_cast<std::size_t> (bytes > 1 ? bytes - 1 : 0), '\0');
    if (bytes > 1)
        WideCharToMultiByte (CP_UTF8, 0, text, -1, result.data(), bytes, nullptr, nullptr);
    return result;
}
} // namespace

std::vector<std::string> programArguments (int, char*[])
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW (GetCommandLineW(), &count);
    if (words == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back (utf8Of (words[i]));
    LocalFree (words);
    return arguments;
}

std::unique_ptr<StopEvents> watchStopEvents (StopRequest& stop)
{
    return std::make_unique<ConsoleStopEvents> (stop);
}

std::unique_ptr<ControlSequenceOutput> openControlSequenceOutput()
{
    return std::make_unique<ConsoleOutput>();
}

} // namespace zeq::tool
