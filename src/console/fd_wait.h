// Waiting on a descriptor a board may have left non-blocking.  The flag
// lives in the open file description the board shares with us, so it is
// never changed; a read or write that would block waits here instead.
#pragma once

namespace vantrellis {

// Waits, without a time limit, until `fd` is ready for `events` (POLLIN or
// POLLOUT).  False when the other side is gone (hang-up, error, a closed
// descriptor) or poll itself fails: the caller stops reading or writing.
bool wait_until_ready(int fd, short events);

// The call failed only because the descriptor is non-blocking.
bool would_block(int err);

}  // namespace vantrellis
