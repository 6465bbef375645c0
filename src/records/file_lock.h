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

// The player file opened (and locked, for open_locked), or why not.
struct LockedOpen {
    enum Failure { none, cannot_open, not_regular, busy, keeps_moving };
    int fd = -1;  // open, with `lock`, when `failure` is none
    Lock lock = Lock::unsupported;
    Failure failure = none;
    int error = 0;        // errno, for cannot_open or an unsupported lock
    struct stat st {};    // the file opened; for open_locked, as it stood once locked
};

// Opens `path` with `flags` (never creating it), when it is a regular file;
// no lock is taken.
LockedOpen open_regular(const char* path, int flags);

// Opens `path` with `flags` and takes the exclusive lock until the file
// locked is still the one at `path`: a sysop's tool may put a new file in
// place meanwhile, and then that one is opened and locked, at most five
// times.  `st` is taken once the lock is held, so whatever is judged
// under it is judged on the file as it stands then.  The wait for the
// locks of all those opens together is at most lock_wait: one deadline,
// set on entry, that no poll sleeps past; only the open, stat and flock
// calls themselves come on top.  A file system without locks gives an
// open file with Lock::unsupported.
LockedOpen open_locked(const char* path, int flags);

}  // namespace vantrellis
