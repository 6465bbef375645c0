#include "records/file_lock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace vantrellis {

Lock lock_within(int fd, int operation, const FileCalls& calls)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + lock_wait;
    for (;;) {
        if (calls.flock(fd, operation | LOCK_NB) == 0)
            return Lock::held;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return Lock::unsupported;
        if (Clock::now() >= deadline)
            return Lock::busy;
        const timespec pause{0, 5'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

LockedOpen open_locked(const char* path, int flags, int operation, const FileCalls& calls)
{
    // Each reopening follows a sysop's tool putting a new file in place; a
    // few are more than any tool does while one node waits.
    constexpr int max_opens = 5;
    LockedOpen r;
    const auto give_up = [&r](LockedOpen::Failure why) {
        ::close(r.fd);
        r.fd = -1;
        r.failure = why;
        return r;
    };
    for (int opens = 0; opens < max_opens; ++opens) {
        r.fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK);
        if (r.fd < 0) {
            r.failure = LockedOpen::cannot_open;
            r.error = errno;
            return r;
        }
        if (::fstat(r.fd, &r.st) != 0 || !S_ISREG(r.st.st_mode))
            return give_up(LockedOpen::not_regular);
        r.lock = lock_within(r.fd, operation, calls);
        if (r.lock == Lock::unsupported)
            r.error = errno;
        if (r.lock == Lock::busy)
            return give_up(LockedOpen::busy);
        struct stat in_place;
        if (::stat(path, &in_place) == 0 && in_place.st_dev == r.st.st_dev &&
            in_place.st_ino == r.st.st_ino)
            return r;
        ::close(r.fd);
    }
    r.fd = -1;
    r.failure = LockedOpen::keeps_moving;
    return r;
}

}  // namespace vantrellis
