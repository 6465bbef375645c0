// Locks on the player file, waited for a bounded time: a node must never
// stall because another process holds the file.
#pragma once

#include "records/file_calls.h"

#include <chrono>

namespace vantrellis {

// How long a node waits for a lock before it goes on without one.
inline constexpr std::chrono::milliseconds lock_wait{3000};

enum class Lock {
    held,         // taken
    busy,         // another process held it for all of lock_wait
    unsupported,  // the file system does not lock (some network file systems)
};

// Takes `operation` (LOCK_SH or LOCK_EX) on `fd`, polling with short
// sleeps so that the wait costs no processor time.
Lock lock_within(int fd, int operation, const FileCalls& calls);

}  // namespace vantrellis
