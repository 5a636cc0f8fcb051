// Whole reads and writes on a file descriptor: a short transfer is carried on and an
// interrupted one tried again, so callers see all of it, the end of the file, or a
// failure with errno saying why. Nothing else of the project is needed, so both
// backends, the runtime and the build machine's tools use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::fdio {

// Writes all size bytes at the file position; false when the file takes no more.
bool writeAll(int fd, const void* data, std::size_t size);

// Writes all size bytes at offset, leaving the file position as it was.
bool writeAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset);

// Reads size bytes, fewer only at the end of the file (or, on a descriptor that does
// not wait, when nothing more is there now): the bytes read, or -1 on a failure.
std::int64_t readUpTo(int fd, void* data, std::size_t size);

// One read of at most size bytes: what a pipe or device holds now, waiting only while
// it holds nothing; tried again when interrupted. The bytes read (0 at the end), or -1
// on a failure.
std::int64_t readSome(int fd, void* data, std::size_t size);

}  // namespace korvane::fdio
