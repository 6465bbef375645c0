#include "records/file_lock.h"

#include "files/file_calls.h"
#include "files/retry.h"
#include "records/same_file.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>

namespace vantrellis {

Lock lock_within(int fd)
{
    return lock_by(fd, std::chrono::steady_clock::now() + lock_wait);
}

Lock lock_by(int fd, std::chrono::steady_clock::time_point deadline)
{
    const FileCalls& calls = file_calls();
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::nanoseconds poll{5'000'000};
    for (;;) {
        if (retry_on_eintr([&] { return calls.flock(fd, LOCK_EX | LOCK_NB); }) == 0)
            return Lock::held;
        if (errno != EWOULDBLOCK)
            return Lock::unsupported;
        const auto now = Clock::now();
        if (now >= deadline)
            return Lock::busy;
        // Never sleeping past the deadline keeps the whole wait within it.
        const auto pause = std::min<std::chrono::nanoseconds>(poll, deadline - now);
        const timespec ts{0, static_cast<long>(pause.count())};
        ::nanosleep(&ts, nullptr);
    }
}

LockedOpen open_regular(const char* path, int flags)
{
    const FileCalls& calls = file_calls();
    LockedOpen r;
    r.fd = calls.open(path, flags | O_CLOEXEC | O_NONBLOCK, 0);
    if (r.fd < 0) {
        r.failure = LockedOpen::cannot_open;
        r.error = errno;
    } else if (calls.fstat(r.fd, &r.st) != 0 || !S_ISREG(r.st.st_mode)) {
        calls.close(r.fd);
        r.fd = -1;
        r.failure = LockedOpen::not_regular;
    }
    return r;
}

LockedOpen open_locked(const char* path, int flags)
{
    const FileCalls& calls = file_calls();
    // Each reopening follows a sysop's tool putting a new file in place; a
    // few are more than any tool does while one node waits.  All of them
    // share one deadline.
    constexpr int max_opens = 5;
    const auto deadline = std::chrono::steady_clock::now() + lock_wait;
    LockedOpen r;
    const auto give_up = [&r, &calls](LockedOpen::Failure why) {
        calls.close(r.fd);
        r.fd = -1;
        r.failure = why;
        return r;
    };
    for (int opens = 0; opens < max_opens; ++opens) {
        r = open_regular(path, flags);
        if (r.failure != LockedOpen::none)
            return r;
        r.lock = lock_by(r.fd, deadline);
        if (r.lock == Lock::unsupported)
            r.error = errno;
        if (r.lock == Lock::busy)
            return give_up(LockedOpen::busy);
        // What the holder before us appended counts: the size is the one
        // the lock was granted on.
        if (calls.fstat(r.fd, &r.st) != 0)
            return give_up(LockedOpen::not_regular);
        struct stat in_place;
        if (calls.stat(path, &in_place) == 0 && same_file(in_place, r.st))
            return r;
        calls.close(r.fd);
    }
    r.fd = -1;
    r.failure = LockedOpen::keeps_moving;
    return r;
}

}  // namespace vantrellis
