// Windows: each child a process of this executable started with CreateProcessW in a process group
// of its own, its standard output a pipe the parent reads, stopped with CTRL_BREAK_EVENT (its
// console control handler takes that as the stop request) or, where no console event can reach it,
// ended with TerminateProcess.
#include "DeviceRunner.h"

#include "ExitStatus.h"
#include "ProgramPath.h"

#include <windows.h>

#include <mutex>

namespace zeq::tool
{

namespace
{
std::wstring wide (const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int length = MultiByteToWideChar (CP_UTF8, 0, utf8.data(), static_cast<int> (utf8.size()), nullptr, 0);
    std::wstring result (static_cast<std::size_t> (length), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, utf8.data(), static_cast<int> (utf8.size()), result.data(), length);
    return result;
}

/** One argument quoted so that CommandLineToArgvW (and the C runtime) give it back as it is:
    backslashes are literal except before a quote, where each is doubled. */
std::wstring quoted (const std::wstring& argument)
{
    if (! argument.empty() && argument.find_first_of (L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        result.append (c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        result += c;
    }
    result.append (2 * backslashes, L'\\'); // before the closing quote
    result += L'"';
    return result;
}

std::string systemMessage (DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                             | FORMAT_MESSAGE_IGNORE_INSERTS,
                                         nullptr, code, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    std::string result = "error " + std::to_string (code);
    if (length > 0)
    {
        std::wstring message (text, length);
        while (! message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
            message.pop_back();
        const int bytes = WideCharToMultiByte (CP_UTF8, 0, message.data(), static_cast<int> (message.size()), nullptr,
                                               0, nullptr, nullptr);
        result.assign (static_cast<std::size_t> (bytes), '\0');
        WideCharToMultiByte (CP_UTF8, 0, message.data(), static_cast<int> (message.size()), result.data(), bytes,
                             nullptr, nullptr);
    }
    LocalFree (text);
    return result;
}

class ProcessChild final : public DeviceChild
{
public:
    ProcessChild (PROCESS_INFORMATION started, HANDLE outputPipe)
        : process (started.hProcess),
          id (started.dwProcessId),
          output (outputPipe)
    {
        CloseHandle (started.hThread);
    }

    ~ProcessChild() override
    {
        stop();
        CloseHandle (output); // a child still writing ends on its broken pipe, as a stop
        WaitForSingleObject (process, INFINITE);
        CloseHandle (process);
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
            DWORD read = 0;
            if (! ReadFile (output, chunk, sizeof chunk, &read, nullptr) || read == 0)
            {
                // ERROR_BROKEN_PIPE: the child has closed its end (it ended).
                if (buffer.empty())
                    return std::nullopt;
                auto last = std::move (buffer); // a last line without its newline
                buffer.clear();
                return last;
            }
            buffer.append (chunk, read);
        }
    }

    void stop() override
    {
        // The process handle stays open until this object goes, so the id is the child's own.
        const std::lock_guard<std::mutex> hold (lock);
        if (stopped || WaitForSingleObject (process, 0) == WAIT_OBJECT_0)
            return;
        stopped = true;
        // The child is in a process group of its own, whose id is its process id; a child that
        // shares no console with this program (or a console that sends no break event) is ended.
        if (! GenerateConsoleCtrlEvent (CTRL_BREAK_EVENT, id))
            TerminateProcess (process, exitInterrupted);
    }

    int wait() override
    {
        WaitForSingleObject (process, INFINITE);
        DWORD status = exitFailed;
        GetExitCodeProcess (process, &status);
        return static_cast<int> (status);
    }

private:
    const HANDLE process;
    const DWORD id;
    const HANDLE output;
    std::string buffer; ///< read and not yet handed out
    std::mutex lock;
    bool stopped = false;
};

class ProcessRunner final : public DeviceRunner
{
public:
    explicit ProcessRunner (std::string executable)
        : program (wide (executable))
    {
    }

    std::unique_ptr<DeviceChild> start (const std::vector<std::string>& args, std::string& error) override
    {
        if (program.empty())
        {
            error = "the program's own path is not known";
            return nullptr;
        }
        std::wstring commandLine = quoted (program);
        for (const auto& arg : args)
            commandLine += L" " + quoted (wide (arg));

        // Only the handles given are inherited, and only by this child: one start at a time, so a
        // child started meanwhile never holds another's pipe (its end would then stay open).
        const std::lock_guard<std::mutex> hold (startLock);
        SECURITY_ATTRIBUTES inheritable { sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (! CreatePipe (&readEnd, &writeEnd, &inheritable, 0))
        {
            error = systemMessage (GetLastError());
            return nullptr;
        }
        SetHandleInformation (readEnd, HANDLE_FLAG_INHERIT, 0);
        const HANDLE nothing = CreateFileW (L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            &inheritable, OPEN_EXISTING, 0, nullptr);

        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nothing;
        startup.hStdOutput = writeEnd;
        startup.hStdError = nothing;
        PROCESS_INFORMATION started {};
        const BOOL created = CreateProcessW (program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                             CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                                             &startup, &started);
        const DWORD failure = created ? 0 : GetLastError();
        CloseHandle (writeEnd);
        if (nothing != INVALID_HANDLE_VALUE)
            CloseHandle (nothing);
        if (! created)
        {
            CloseHandle (readEnd);
            error = systemMessage (failure);
            return nullptr;
        }
        return std::make_unique<ProcessChild> (started, readEnd);
    }

private:
    const std::wstring program;
    std::mutex startLock;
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
