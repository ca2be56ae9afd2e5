// zequpd's standard streams as a program: descriptors that stay its own from the start, and a
// standard output whose every failed write is seen at exit, for every command alike.
#pragma once

#include "ExitStatus.h"

#include <iosfwd>
#include <streambuf>

namespace zeq::tool
{

/** Makes the standard streams the program's own; call it first in main, before any other thread
    starts and any file is opened. One implementation per system.

    POSIX systems: each of the standard descriptors 0, 1 and 2 that is closed is opened on the null
    device, read-only. Else the first file, socket or device the program opens would take its
    number and receive what is meant for that stream (the toolkit's message queue, even the
    ZEQ-470's node, would get standard output); read-only, a closed standard output still refuses
    every write, with the error a closed descriptor gives (EBADF).

    Windows: std::cout and std::cerr write UTF-8 text whatever the console's code page: a console
    gets it through WriteConsoleW (widened to UTF-16, so every character shows), anything else (a
    pipe, a file) the UTF-8 bytes as they are, with the line ends as they are (LF, as on Linux, so
    a script reads the same bytes). A missing standard handle refuses every write (EBADF), and the
    system never gives a standard handle's value to a file the program opens. */
void prepareStandardStreams();

/** While it lives, std::cout's writes pass through it, so that the reason of the first one that
    fails is kept (once std::cout has failed it writes nothing more, and errno is long gone by
    exit). finish() then flushes and closes standard output, as GNU's close_stdout does, so one
    check at exit covers every command and every write.

    Make one in main, on the main thread, before anything is written to std::cout; the command may
    write from another thread (one at a time, as std::cout allows), which must have ended before
    finish(). */
class StandardOutputCheck final : private std::streambuf
{
public:
    StandardOutputCheck();
    ~StandardOutputCheck() override;

    /** Flushes and closes standard output; nothing is written to it after. When a write failed
        (now or at any time before), says so on err ("zequpd: cannot write standard output: No
        space left on device") and returns exitOutputNotWritten (ExitStatus.h) in place of a
        status of 0: what the command did is done, and what it printed about it is lost. A command
        that failed keeps its own status, which stays true, and its reason, which went to standard
        error. */
    int finish (int status, std::ostream& err);

private:
    int_type overflow (int_type c) override;
    std::streamsize xsputn (const char* text, std::streamsize count) override;
    int sync() override;

    /** Keeps errno as the reason when ok is false and nothing failed before; returns ok. */
    bool noted (bool ok);

    std::streambuf* const target; ///< std::cout's own buffer (the C library's standard output)
    bool failed = false;
    int firstError = 0; ///< errno of the first failed write, 0 when unknown

    StandardOutputCheck (const StandardOutputCheck&) = delete;
    StandardOutputCheck& operator= (const StandardOutputCheck&) = delete;
};

} // namespace zeq::tool
