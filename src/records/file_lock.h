// The player file's one lock, exclusive, waited for a bounded time: a node
// must never stall because another process holds the file.  Only writers
// take it, and only for the judging of what was appended since their
// reading and their own write.  Readers read without it (the sysop's tool
// holds it only while it opens the file, for a size that falls between
// writes), since the file only ever grows by whole records at its end or
// is replaced whole by a rename.
#pragma once

#include <chrono>
#include <sys/stat.h>

namespace vantrellis {

// How long a node waits for the lock before it goes on without one.
inline constexpr std::chrono::milliseconds lock_wait{3000};

enum class Lock {
    held,         // taken
    busy,         // another process held it for all of lock_wait
    unsupported,  // the file system does not lock (some network file systems)
};

// Takes the exclusive lock on `fd`, polling with short sleeps so that the
// wait costs no processor time; busy once lock_wait has passed.
Lock lock_within(int fd);
// The same, busy once `deadline` has passed; no sleep goes past it.
Lock lock_by(int fd, std::chrono::steady_clock::time_point deadline);

// The player file as open_regular or open_locked opened it.
struct OpenFile {
    int fd = -1;
    Lock lock = Lock::unsupported;  // for open_locked
    int lock_error = 0;             // errno of a lock the file system does not support
    struct stat st {};              // the file opened; for open_locked, as it stood once locked
};

// Why open_regular or open_locked failed when no system call did, in
// errno.  The kernel's own errors are all below 4096, so these never pass
// for the error of an open.
inline constexpr int not_regular_file = 4096 + 1;      // `st` says what it is
inline constexpr int lock_stayed_busy = 4096 + 2;      // all of lock_wait
inline constexpr int kept_being_replaced = 4096 + 3;   // at every open

// Opens `path` with `flags` (never creating it), when it is a regular file;
// no lock is taken.  False, with errno, when it cannot be opened (the
// open's own error) or is not a regular file (not_regular_file).
bool open_regular(const char* path, int flags, OpenFile& out);

// Opens `path` with `flags` and takes the exclusive lock until the file
// locked is still the one at `path`: a sysop's tool may put a new file in
// place meanwhile, and then that one is opened and locked, at most five
// times.  `st` is taken once the lock is held, so whatever is judged
// under it is judged on the file as it stands then.  The wait for the
// locks of all those opens together is at most lock_wait: one deadline,
// set on entry, that no poll sleeps past; only the open, stat and flock
// calls themselves come on top.  A file system without locks gives an
// open file with Lock::unsupported.  False, with errno, as open_regular
// fails, or lock_stayed_busy, or kept_being_replaced.
bool open_locked(const char* path, int flags, OpenFile& out);

}  // namespace vantrellis
