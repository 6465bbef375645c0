#include "records/file_lock.h"

#include <cerrno>
#include <ctime>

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

}  // namespace vantrellis
