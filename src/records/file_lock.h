// The player file's one lock, exclusive, waited for a bounded time: a node
// must never stall because another process holds the file.  Only writers
// take it, and only for the judging of what was appended since their
// reading and their own write.  Readers read without it (the sysop's tool
// holds it only while it opens the file, for a size that falls between
// writes), since the file only ever grows by whole records at its end or
// is replaced whole by a rename.
#pragma once

#include "files/failure.h"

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

// How a program words each way an open of the player file can fail: the
// failure comes back in its own words, for its log or its refusal.
struct OpenWords {
    const char* cannot_open;  // a call failed: its errno goes with it
    Failure directory;
    Failure not_regular;      // a FIFO, a socket, a device ...
    Failure lock_busy;        // open_locked: another process held it all of lock_wait
    Failure replaced;         // open_locked: a new file in place at every open
};

// The player file as open_regular or open_locked opened it.
struct OpenFile {
    int fd = -1;
    Lock lock = Lock::unsupported;  // for open_locked
    int lock_error = 0;             // errno of a lock the file system does not support
    struct stat st {};              // the file opened; for open_locked, as it stood once locked
    Failure failure;                // why it was not opened, in the caller's words
};

// Opens `path` with `flags` (never creating it), when it is a regular file;
// no lock is taken.  False, with the failure, when it cannot be opened or
// is not a regular file: what stands at the path is named by its kind
// whenever it is not a regular one, though its open failed (a socket's
// always does); else the call's own errno.
bool open_regular(const char* path, int flags, const OpenWords& words, OpenFile& out);

// Opens `path` with `flags` and takes the exclusive lock until the file
// locked is still the one at `path`: a sysop's tool may put a new file in
// place meanwhile, and then that one is opened and locked, at most five
// times.  `st` is taken once the lock is held, so whatever is judged
// under it is judged on the file as it stands then.  The wait for the
// locks of all those opens together is at most lock_wait: one deadline,
// set on entry, that no poll sleeps past; only the open, stat and flock
// calls themselves come on top.  A file system without locks gives an
// open file with Lock::unsupported.  False, with the failure, as
// open_regular fails, or when the lock stayed busy (`lock` says so too)
// or the file kept being replaced.
bool open_locked(const char* path, int flags, const OpenWords& words, OpenFile& out);

}  // namespace vantrellis
