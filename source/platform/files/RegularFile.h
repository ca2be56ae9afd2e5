// Reading the updater's own input files (the update file, its signature, public keys) so that no
// path can hang the reader or make it read without end: only a regular file is read, it is opened
// without waiting (a FIFO without a writer or a device never holds the open), whether it is a
// regular file is decided on the opened file itself (a path swapped after a look cannot slip
// in), and every read has a bound.
//
// No toolkit: the core links this service alone (the library zeq_platform_files). One
// implementation per platform of the primitives in FileHandle.h; the rules are written here once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zeq::platform
{

/** Whether a file could be read, and why not. */
enum class FileStatus
{
    ok,             ///< a regular file, open (or read) as asked
    missing,        ///< nothing at the path (or a folder on the way is missing)
    notReadable,    ///< something is there but could not be opened or read (permissions, I/O)
    notRegularFile, ///< a FIFO, a device, a socket or a folder: never read
    tooLarge        ///< holds more than the reader's limit
};

/** A regular file open for reading, for positioned reads; closed when the object goes.

    Opening never waits for another process and never makes the file a controlling terminal; a
    path that names anything but a regular file is left unread (on POSIX systems one that is not
    a regular file when looked at is not even opened, since opening a device can act on it).
    Threads: one object is used by one thread at a time; objects are independent of each other. */
class RegularFile
{
public:
    /** Opens the file at utf8Path (UTF-8 on every system) for reading. status() says how it went. */
    explicit RegularFile (const std::string& utf8Path);

    /** Closes the file. */
    ~RegularFile();

    /** ok when the file is open; else why it is not (never tooLarge). */
    FileStatus status() const { return openStatus; }

    /** The file's size when it was opened (0 when it is not open). It may have changed since:
        reads take what the file holds at the time. */
    std::uint64_t size() const { return openedSize; }

    /** Reads up to length bytes at offset into dst, as many as the file holds there now: fewer
        where it ends, none at or past its end, never more than length. Returns the bytes read,
        or -1 when the file is not open or the system reports a read error. dst may be null when
        length is 0. */
    std::int64_t read (std::uint64_t offset, void* dst, std::size_t length);

    RegularFile (const RegularFile&) = delete;
    RegularFile& operator= (const RegularFile&) = delete;

private:
    std::intptr_t handle = -1; // the system's handle (FileHandle.h); -1 when not open
    FileStatus openStatus = FileStatus::missing;
    std::uint64_t openedSize = 0;
};

/** A whole file as readRegularFile read it. */
struct FileContents
{
    FileStatus status = FileStatus::missing;
    std::vector<std::uint8_t> bytes; ///< the file's bytes; empty unless status is ok
};

/** Reads the regular file at utf8Path whole, if it holds at most limit bytes. The limit holds
    while reading, not only against the size the file had when opened: a file that grows past it
    meanwhile (or one whose stated size is smaller than what it holds) is tooLarge, and never
    more than limit + 1 bytes are taken into memory. Any thread. */
FileContents readRegularFile (const std::string& utf8Path, std::uint64_t limit);

} // namespace zeq::platform
