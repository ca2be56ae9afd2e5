// The per-system primitives under RegularFile (RegularFile.h): one implementation per platform in
// native/, chosen in source/platform/CMakeLists.txt. Private to the files service.
#pragma once

#include "files/RegularFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zeq::platform::files
{

/** Opens utf8Path for reading without waiting, and keeps it open only when the opened file is a
    regular file. On ok, handle is the open file and size its size; otherwise nothing is left
    open. Any thread. */
FileStatus openRegularFile (const std::string& utf8Path, std::intptr_t& handle, std::uint64_t& size);

/** One read of at most length bytes at offset: the bytes read (0 at or past the end), or -1 on an
    error. May read fewer than asked before the end; the caller reads again. Any thread, one call
    per handle at a time. */
std::int64_t readAt (std::intptr_t handle, std::uint64_t offset, void* dst, std::size_t length);

/** Closes a handle openRegularFile gave. */
void closeFile (std::intptr_t handle);

} // namespace zeq::platform::files
