/*
 * Stands between std::cout and its own buffer, passing on characters, blocks and flushes and
 * checking each result. Every result goes through noted(), which keeps the first failure in failed
 * and firstError. finish() turns that record into a message and an exit status.
 */
#include "StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace zeq::tool
{

StandardOutputCheck::StandardOutputCheck()
    : target (std::cout.rdbuf (this))
{
}

StandardOutputCheck::~StandardOutputCheck()
{
    std::cout.rdbuf (target);
}

StandardOutputCheck::int_type StandardOutputCheck::overflow (int_type c)
{
    // An eof argument carries no character, so it only flushes; not_eof makes a return value that
    // means success.
    if (traits_type::eq_int_type (c, traits_type::eof()))
        return sync() == 0 ? traits_type::not_eof (c) : traits_type::eof();
    // Cleared first, so that a failure that sets no errno leaves firstError 0 and finish() prints
    // no reason.
    errno = 0;
    return noted (! traits_type::eq_int_type (target->sputc (traits_type::to_char_type (c)), traits_type::eof()))
               ? c
               : traits_type::eof();
}

std::streamsize StandardOutputCheck::xsputn (const char* text, std::streamsize count)
{
    errno = 0;
    const auto written = target->sputn (text, count);
    noted (written == count);
    return written;
}

int StandardOutputCheck::sync()
{
    errno = 0;
    return noted (target->pubsync() == 0) ? 0 : -1;
}

bool StandardOutputCheck::noted (bool ok)
{
    if (! ok && ! failed)
    {
        failed = true;
        firstError = errno;
    }
    return ok;
}

int StandardOutputCheck::finish (int status, std::ostream& err)
{
    std::cout.flush();
    // Closing reports what writing could not yet (a file system that fails at close, as NFS may).
    errno = 0;
    noted (std::fclose (stdout) == 0);
    std::cout.setstate (std::ios::badbit); // the stream is closed: nothing more goes to it

    if (! failed)
        return status;
    err << "zequpd: cannot write standard output"
        << (firstError != 0 ? std::string (": ") + std::strerror (firstError) : "") << "\n";
    return status == 0 ? exitOutputNotWritten : status;
}

} // namespace zeq::tool
