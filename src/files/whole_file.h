// Whole reads and writes for the sysop's programs: a drop file or a player
// file read to its end, a new file written in full before it is put in
// place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrellis {

// Appends what is left in `fd` to `out`, again after a signal, up to the
// end of the file or until `out` holds more than `limit` bytes.  A read
// that fails throws Refusal ("cannot read", `shown`).
void read_all(int fd, std::string& out, std::size_t limit, const std::string& shown);

// Writes all of `bytes` to `fd`, again after a short write or a signal.
// False, with errno, when a write failed (ENOSPC for one that took
// nothing).
bool write_all(int fd, std::string_view bytes);

}  // namespace vantrellis
