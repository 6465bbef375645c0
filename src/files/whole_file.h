// Whole reads and writes: a drop file read to its end, a new file written
// in full before it is put in place, the game's output to the caller.
#pragma once

#include <cstddef>
#include <string>

namespace vantrellis {

// Appends what is left in `fd` to `out`, again after a signal, up to the
// end of the file or until `out` holds more than `limit` bytes.  A read
// that fails throws Refusal ("cannot read", `shown`).
void read_all(int fd, std::string& out, std::size_t limit, const std::string& shown);

// Writes all `count` bytes to `fd`, again after a short write or a
// signal, and after a failed write when `again(fd)` says so (with errno as
// the write left it: the game waits out a full non-blocking descriptor).
// False, with errno, when a write failed (ENOSPC for one that took
// nothing).
bool write_all(int fd, const char* bytes, std::size_t count, bool (*again)(int fd) = nullptr);

}  // namespace vantrellis
