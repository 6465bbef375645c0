// One record written whole at the end of the player file, or nothing: a
// short write is cut back, but only under the exclusive lock, since
// without it the cut could remove another node's record.
#pragma once

#include "records/person.h"

#include <cstddef>
#include <sys/types.h>

namespace vantrellis {

// Writes all `count` bytes with one call at the end of `fd` (open for
// appending), or cuts the file back to `size_before` when fewer went in
// and `locked`.  True when it all went in.
bool write_at_end(int fd, const unsigned char* bytes, std::size_t count, off_t size_before,
                  bool locked);

// Appends `p` at the end of `fd` (open for appending), whose lock the
// caller holds (`locked`) or could not have.  True when it all went in.
bool append_record(int fd, const person& p, bool locked);

}  // namespace vantrellis
