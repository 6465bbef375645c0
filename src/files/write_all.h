// Whole writes for the sysop's programs, which make new files in full
// before they put them in place.
#pragma once

#include <string>

namespace vantrellis {

// Writes all of `bytes` to `fd`, again after a short write or a signal.
// 0 when everything went in, else the error that stopped it (ENOSPC for a
// write that took nothing).
int write_all(int fd, const std::string& bytes);

}  // namespace vantrellis
