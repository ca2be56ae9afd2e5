// Windows: zequpd's arguments from the system's command line, the console's control events (and a
// broken pipe) as its stop events, and the console's virtual-terminal processing for the progress
// line.
#include "Program.h"
#include "native/windows_StandardStreams.h"

#include <windows.h>
#include <shellapi.h>

#include <iterator>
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
        case CTRL_BREAK_EVENT: requestStop(); return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            requestStop();
            // The system ends the process as soon as this returns, which would cut the device's
            // report (and the exit status) short: this waits instead, and the process ends when
            // main returns (or when the system's own time-out for a closing console has passed).
            Sleep (INFINITE);
            return TRUE;
        default: return FALSE;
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

/** Whether the console interprets control sequences: one that does not shows them as text, and
    moves the cursor. The probe is a sequence with no effect where it is interpreted (the default
    rendition, which the progress line does not change); where it is not, its characters are
    blanked again and the cursor put back, so nothing of it stays on the screen. */
bool interpretsSequences (HANDLE console)
{
    CONSOLE_SCREEN_BUFFER_INFO before {}, after {};
    if (! GetConsoleScreenBufferInfo (console, &before))
        return false;
    static constexpr wchar_t probe[] = L"\x1b[0m";
    constexpr DWORD length = static_cast<DWORD> (std::size (probe) - 1);
    DWORD written = 0;
    if (! WriteConsoleW (console, probe, length, &written, nullptr) || ! GetConsoleScreenBufferInfo (console, &after))
        return false;
    if (after.dwCursorPosition.X == before.dwCursorPosition.X && after.dwCursorPosition.Y == before.dwCursorPosition.Y)
        return true;
    DWORD blanked = 0;
    FillConsoleOutputCharacterW (console, L' ', length, before.dwCursorPosition, &blanked);
    SetConsoleCursorPosition (console, before.dwCursorPosition);
    return false;
}

/** The console's output with virtual-terminal processing: on where the console has it (Windows 10
    and later, Windows Terminal), and its mode as it was when this goes. A console that takes the
    mode but shows the sequences as text (Wine 8's) counts as one without it. */
class ConsoleOutput final : public ControlSequenceOutput
{
public:
    ConsoleOutput()
        : handle (GetStdHandle (STD_OUTPUT_HANDLE))
    {
        if (terminalIsDumb() || handle == nullptr || handle == INVALID_HANDLE_VALUE
            || ! GetConsoleMode (handle, &ownMode))
            return;
        changed = (ownMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0
                  && SetConsoleMode (handle, ownMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
        if ((ownMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 || changed)
            sequences = interpretsSequences (handle);
        if (changed && ! sequences)
        {
            SetConsoleMode (handle, ownMode);
            changed = false;
        }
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
