#include "files/RegularFile.h"

#include "files/FileHandle.h"

#include <algorithm>
#include <limits>
#include <new>

namespace zeq::platform
{

RegularFile::RegularFile (const std::string& utf8Path)
{
    openStatus = files::openRegularFile (utf8Path, handle, openedSize);
    if (openStatus != FileStatus::ok)
    {
        handle = -1;
        openedSize = 0;
    }
}

RegularFile::~RegularFile()
{
    if (openStatus == FileStatus::ok)
        files::closeFile (handle);
}

std::int64_t RegularFile::read (std::uint64_t offset, void* dst, std::size_t length)
{
    if (openStatus != FileStatus::ok)
        return -1;

    auto* out = static_cast<std::uint8_t*> (dst);
    std::size_t done = 0;
    while (done < length)
    {
        const std::int64_t got = files::readAt (handle, offset + done, out + done, length - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break; // the end of the file
        done += static_cast<std::size_t> (got);
    }
    return static_cast<std::int64_t> (done);
}

FileContents readRegularFile (const std::string& utf8Path, std::uint64_t limit)
{
    FileContents contents;
    RegularFile file (utf8Path);
    contents.status = file.status();
    if (contents.status != FileStatus::ok)
        return contents;
    if (file.size() > limit)
    {
        contents.status = FileStatus::tooLarge;
        return contents;
    }

    // Up to one byte past the limit is read, to tell a file that holds more from one that does
    // not; the buffer starts at the stated size and grows only as the file turns out to hold more.
    const std::uint64_t cap = limit < std::numeric_limits<std::uint64_t>::max() ? limit + 1 : limit;
    constexpr std::uint64_t firstGrowth = 4096;
    auto& bytes = contents.bytes;
    try
    {
        bytes.resize (
            static_cast<std::size_t> (std::min (cap, std::max<std::uint64_t> (file.size() + 1, firstGrowth))));
        std::uint64_t held = 0;
        for (;;)
        {
            if (held == bytes.size())
            {
                if (held >= cap)
                    break;
                bytes.resize (static_cast<std::size_t> (std::min (cap, held * 2)));
            }
            const std::int64_t got = file.read (held, bytes.data() + held,
                                                bytes.size() - static_cast<std::size_t> (held));
            if (got < 0)
            {
                contents = { FileStatus::notReadable, {} };
                return contents;
            }
            held += static_cast<std::uint64_t> (got);
            if (held < bytes.size())
                break; // read returns short only at the end of the file
        }
        if (held > limit)
        {
            contents = { FileStatus::tooLarge, {} };
            return contents;
        }
        bytes.resize (static_cast<std::size_t> (held));
    }
    catch (const std::bad_alloc&)
    {
        contents = { FileStatus::notReadable, {} };
    }
    return contents;
}

} // namespace zeq::platform
