// Whole reads and writes for the sysop's programs: a drop file or a player
// file read to its end, a new file written in full before it is put in
// place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrellis {

// Appends everything left in `fd` to `out`, again after a signal.  0 at
// the end of the file, EFBIG once `out` would pass `limit` bytes, else the
// error that stopped it.
int read_all(int fd, std::string& out, std::size_t limit);

// Writes all of `bytes` to `fd`, again after a short write or a signal.
// 0 when everything went in, else the error that stopped it (ENOSPC for a
// write that took nothing).
int write_all(int fd, std::string_view bytes);

}  // namespace vantrellis
