// Windows: std::cout and std::cerr as UTF-8 text, written to their standard handles directly, past
// the C runtime (whose text mode would turn every LF into CR LF and whose console output would
// take the bytes in the console's code page).
#include "StandardStreams.h"
#include "native/windows_StandardStreams.h"

#include <windows.h>

#include <array>
#include <cerrno>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

namespace zeq::tool
{

namespace
{
std::mutex brokenPipeLock;
std::function<void()> brokenPipeAction;

/** errno for a failed write's error code, so that the reason reads as on Linux. */
int errnoOf (DWORD error)
{
    switch (error)
    {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_INVALID_HANDLE: return EBADF;
        default: return EIO;
    }
}

/** How many bytes at the end of text begin a UTF-8 sequence that is not complete yet (0 to 3):
    they wait for the next write, so that a character split between two writes is widened whole. */
std::size_t incompleteTail (const char* text, std::size_t length)
{
    for (std::size_t back = 1; back <= 3 && back <= length; ++back)
    {
        const auto c = static_cast<unsigned char> (text[length - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const std::size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return needed > back ? back : 0;
    }
    return 0;
}

/** One standard handle as a stream buffer: a console gets the text widened (WriteConsoleW), any
    other handle the bytes. Each buffer is used by one thread at a time, as the streams are. */
class HandleOutput final : public std::streambuf
{
public:
    explicit HandleOutput (DWORD which)
        : standardHandle (which)
    {
        setp (buffer.data(), buffer.data() + buffer.size());
    }

private:
    int_type overflow (int_type c) override
    {
        if (! writePending())
            return traits_type::eof();
        if (traits_type::eq_int_type (c, traits_type::eof()))
            return traits_type::not_eof (c);
        *pptr() = traits_type::to_char_type (c);
        pbump (1);
        return c;
    }

    int sync() override { return writePending() ? 0 : -1; }

    /** Writes what the buffer holds (a console: all but an incomplete last character). */
    bool writePending()
    {
        const std::size_t length = static_cast<std::size_t> (pptr() - pbase());
        // The handle is looked up at each write: it is the process's standard handle as it is now.
        const HANDLE handle = GetStdHandle (standardHandle);
        DWORD mode = 0;
        const bool console = handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode (handle, &mode);
        const std::size_t kept = console ? incompleteTail (pbase(), length) : 0;
        const bool ok = console ? writeConsole (handle, pbase(), length - kept)
                                : writeBytes (handle, pbase(), length - kept);
        // What could not be written is dropped, as a failed stream writes nothing more anyway.
        std::char_traits<char>::move (buffer.data(), pbase() + length - kept, kept);
        setp (buffer.data(), buffer.data() + buffer.size());
        pbump (static_cast<int> (kept));
        return ok;
    }

    static bool writeConsole (HANDLE handle, const char* text, std::size_t length)
    {
        if (length == 0)
            return true;
        // Bytes that are not UTF-8 become U+FFFD.
        const int units = MultiByteToWideChar (CP_UTF8, 0, text, static_cast<int> (length), nullptr, 0);
        std::wstring wide (static_cast<std::size_t> (units > 0 ? units : 0), L'\0');
        MultiByteToWideChar (CP_UTF8, 0, text, static_cast<int> (length), wide.data(), units);
        for (std::size_t done = 0; done < wide.size();)
        {
            DWORD written = 0;
            if (! WriteConsoleW (handle, wide.data() + done, static_cast<DWORD> (wide.size() - done), &written, nullptr)
                || written == 0)
                return failed();
            done += written;
        }
        return true;
    }

    static bool writeBytes (HANDLE handle, const char* bytes, std::size_t length)
    {
        for (std::size_t done = 0; done < length;)
        {
            DWORD written = 0;
            if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
            {
                SetLastError (ERROR_INVALID_HANDLE);
                return failed();
            }
            if (! WriteFile (handle, bytes + done, static_cast<DWORD> (length - done), &written, nullptr)
                || written == 0)
                return failed();
            done += written;
        }
        return true;
    }

    /** Keeps the reason in errno for the standard output's check (StandardOutputCheck). */
    static bool failed()
    {
        const DWORD error = GetLastError();
        errno = errnoOf (error);
        if (errno == EPIPE)
        {
            const std::lock_guard<std::mutex> hold (brokenPipeLock);
            if (brokenPipeAction)
                brokenPipeAction();
        }
        return false;
    }

    const DWORD standardHandle;
    std::array<char, 4096> buffer {};
};
} // namespace

void prepareStandardStreams()
{
    // Never destroyed: the standard streams are flushed after every static object has gone.
    std::cout.rdbuf (new HandleOutput (STD_OUTPUT_HANDLE));
    std::cerr.rdbuf (new HandleOutput (STD_ERROR_HANDLE));
}

void windows::onBrokenPipe (std::function<void()> action)
{
    const std::lock_guard<std::mutex> hold (brokenPipeLock);
    brokenPipeAction = std::move (action);
}

} // namespace zeq::tool
