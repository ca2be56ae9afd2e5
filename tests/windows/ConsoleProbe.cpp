// zeq_windows_console_probe: runs a console program in a console of its own, as a user at a console
// window runs it, and acts at the console as the user would: types a line, or presses Ctrl+C.
//
//   zeq_windows_console_probe [--codepage N] [--stdout FILE] [--when TEXT --type LINE]...
//                             [--when TEXT --ctrl-c] [--seconds S] -- PROGRAM [ARGUMENT...]
//
// The probe makes a new console (AllocConsole, output code page N: Wine's console starts with 437)
// and starts PROGRAM in it, its standard handles the console's (standard output to FILE instead,
// when given). Every 20 ms it reads the console's screen (lines it wrapped joined again) and FILE:
// once TEXT shows, it types LINE and Enter into the console's input, or sends CTRL_C_EVENT to the
// console's processes (Wine 8's console has no Ctrl+Break or close event to send, so Ctrl+C is what
// a test can send; the probe itself ignores it). Actions are taken in their order, each once.
// After PROGRAM has ended it prints the screen's rows, their trailing blanks removed, as UTF-8 to
// its own standard output, and exits with PROGRAM's exit status; PROGRAM still running after S
// seconds (default 120) is ended (no process is left behind) and the probe exits with 125.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
struct Action
{
    std::wstring when; ///< the text that triggers it, on the screen or in the output file
    std::wstring line; ///< what to type (with Enter), when not ctrlC
    bool ctrlC = false;
};

struct Options
{
    UINT codepage = 0;
    std::wstring stdoutFile;
    std::vector<Action> actions;
    DWORD seconds = 120;
    std::wstring commandLine; ///< PROGRAM and its arguments, quoted for CommandLineToArgvW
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

std::wstring wideOf (const std::string& text)
{
    const int units = MultiByteToWideChar (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), nullptr, 0);
    std::wstring result (static_cast<std::size_t> (units > 0 ? units : 0), L'\0');
    if (units > 0)
        MultiByteToWideChar (CP_UTF8, 0, text.data(), static_cast<int> (text.size()), result.data(), units);
    return result;
}

/** One argument quoted by the rules CommandLineToArgvW reads. */
std::wstring quoted (const std::wstring& argument)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        out.append (c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append (backslashes * 2, L'\\');
    return out + L"\"";
}

bool readOptions (int count, wchar_t** words, Options& options)
{
    int i = 1;
    for (; i < count && std::wcscmp (words[i], L"--") != 0; ++i)
    {
        const std::wstring word = words[i];
        const bool hasValue = i + 1 < count;
        if (word == L"--codepage" && hasValue)
            options.codepage = static_cast<UINT> (std::wcstoul (words[++i], nullptr, 10));
        else if (word == L"--stdout" && hasValue)
            options.stdoutFile = words[++i];
        else if (word == L"--seconds" && hasValue)
            options.seconds = static_cast<DWORD> (std::wcstoul (words[++i], nullptr, 10));
        else if (word == L"--when" && i + 2 < count && std::wcscmp (words[i + 2], L"--ctrl-c") == 0)
        {
            options.actions.push_back ({ words[i + 1], L"", true });
            i += 2;
        }
        else if (word == L"--when" && i + 3 < count && std::wcscmp (words[i + 2], L"--type") == 0)
        {
            options.actions.push_back ({ words[i + 1], words[i + 3], false });
            i += 3;
        }
        else
            return false;
    }
    for (++i; i < count; ++i)
        options.commandLine += (options.commandLine.empty() ? L"" : L" ") + quoted (words[i]);
    return ! options.commandLine.empty();
}

/** The console's screen buffer as rows, trailing blanks removed, trailing empty rows dropped; with
    joinWrapped, a row the text filled to the edge is joined with the next (the console wrapped a
    longer line there), so a text looked for is found across the wrap. */
std::vector<std::wstring> screenRows (HANDLE screen, bool joinWrapped = false)
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    std::vector<std::wstring> rows;
    if (! GetConsoleScreenBufferInfo (screen, &info))
        return rows;
    const SHORT width = info.dwSize.X;
    std::wstring row (static_cast<std::size_t> (width), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y && y < info.dwSize.Y; ++y)
    {
        DWORD read = 0;
        ReadConsoleOutputCharacterW (screen, row.data(), static_cast<DWORD> (width), COORD { 0, y }, &read);
        std::wstring text (row.data(), read);
        text.erase (text.find_last_not_of (L' ') + 1);
        const bool continues = joinWrapped && ! rows.empty() && rows.back().size() == static_cast<std::size_t> (width);
        if (continues)
            rows.back() += text;
        else
            rows.push_back (text);
    }
    while (! rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

std::wstring fileText (const std::wstring& path)
{
    std::string bytes;
    const HANDLE file = CreateFileW (path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile (file, chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes.append (chunk, read);
    CloseHandle (file);
    return wideOf (bytes);
}

/** Types line and Enter into the console's input, as key presses. */
void type (HANDLE input, const std::wstring& line)
{
    std::vector<INPUT_RECORD> keys;
    for (const wchar_t c : line + L"\r")
        for (const BOOL down : { TRUE, FALSE })
        {
            INPUT_RECORD key {};
            key.EventType = KEY_EVENT;
            key.Event.KeyEvent.bKeyDown = down;
            key.Event.KeyEvent.wRepeatCount = 1;
            key.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
            key.Event.KeyEvent.uChar.UnicodeChar = c;
            keys.push_back (key);
        }
    DWORD written = 0;
    WriteConsoleInputW (input, keys.data(), static_cast<DWORD> (keys.size()), &written);
}

BOOL WINAPI ignoreEvent (DWORD)
{
    return TRUE; // the Ctrl+C the probe sends is for the program
}

/** The probe's own standard error, kept from before the console was made. */
HANDLE errors = INVALID_HANDLE_VALUE;

void say (const std::string& text)
{
    const std::string line = "zeq_windows_console_probe: " + text + "\n";
    DWORD written = 0;
    WriteFile (errors, line.data(), static_cast<DWORD> (line.size()), &written, nullptr);
}

HANDLE openConsole (const wchar_t* name)
{
    SECURITY_ATTRIBUTES inherited { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
    return CreateFileW (name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                        OPEN_EXISTING, 0, nullptr);
}
} // namespace

int main()
{
    // The probe's own output stays where it was; the program gets a new console.
    const HANDLE report = GetStdHandle (STD_OUTPUT_HANDLE);
    errors = GetStdHandle (STD_ERROR_HANDLE);

    int count = 0;
    wchar_t** words = CommandLineToArgvW (GetCommandLineW(), &count);
    Options options;
    if (words == nullptr || ! readOptions (count, words, options))
    {
        say (
            "usage: zeq_windows_console_probe [--codepage N] [--stdout FILE] "
            "[--when TEXT (--type LINE | --ctrl-c)]... [--seconds S] -- PROGRAM [ARGUMENT...]");
        return 2;
    }
    LocalFree (words);

    FreeConsole();
    if (! AllocConsole())
    {
        say ("no console (" + std::to_string (GetLastError()) + ")");
        return 125;
    }
    if (options.codepage != 0)
        SetConsoleOutputCP (options.codepage);
    SetConsoleCtrlHandler (&ignoreEvent, TRUE);

    const HANDLE input = openConsole (L"CONIN$");
    const HANDLE screen = openConsole (L"CONOUT$");
    HANDLE output = screen;
    if (! options.stdoutFile.empty())
    {
        SECURITY_ATTRIBUTES inherited { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
        output = CreateFileW (options.stdoutFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                              CREATE_ALWAYS, 0, nullptr);
    }

    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = screen;
    PROCESS_INFORMATION process {};
    if (! CreateProcessW (nullptr, options.commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process))
    {
        say ("cannot start " + utf8Of (options.commandLine) + " (" + std::to_string (GetLastError()) + ")");
        return 125;
    }

    const ULONGLONG deadline = GetTickCount64() + options.seconds * 1000ull;
    std::size_t next = 0;
    bool ended = false;
    while (! ended && GetTickCount64() < deadline)
    {
        ended = WaitForSingleObject (process.hProcess, 20) == WAIT_OBJECT_0;
        if (ended || next == options.actions.size())
            continue;
        std::wstring seen;
        for (const auto& row : screenRows (screen, true))
            seen += row + L"\n";
        if (! options.stdoutFile.empty())
            seen += fileText (options.stdoutFile);
        const auto& action = options.actions[next];
        if (seen.find (action.when) == std::wstring::npos)
            continue;
        if (action.ctrlC)
            GenerateConsoleCtrlEvent (CTRL_C_EVENT, 0);
        else
            type (input, action.line);
        ++next;
    }

    DWORD status = 125;
    if (ended)
        GetExitCodeProcess (process.hProcess, &status);
    else
    {
        TerminateProcess (process.hProcess, 125);
        WaitForSingleObject (process.hProcess, 10000);
        say ("the program still ran after " + std::to_string (options.seconds) + " s: ended");
    }
    if (next < options.actions.size())
        say ("\"" + utf8Of (options.actions[next].when) + "\" never showed");

    std::string text;
    for (const auto& row : screenRows (screen))
        text += utf8Of (row) + "\n";
    DWORD written = 0;
    WriteFile (report, text.data(), static_cast<DWORD> (text.size()), &written, nullptr);
    return static_cast<int> (status);
}
