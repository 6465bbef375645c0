/*
 * Holds a flock in a forked child, with two pipes between it and the test. The child writes one
 * byte once it has the lock, then blocks reading until the parent closes its end of the second
 * pipe. release() closes that end and reaps the child, and may be called again.
 */
#include "support/held_lock.h"

#include "files/retry.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrellis::testing {

HeldLock::HeldLock(const std::string& path, int operation)
{
    int ready[2];
    int go[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0 || ::flock(fd, operation) != 0)
            ::_exit(1);
        if (::write(ready[1], "L", 1) != 1)
            ::_exit(1);
        char c;
        retry_on_eintr([&] { return ::read(go[0], &c, 1); });
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    release_fd_ = go[1];
    char c = 0;
    // A child that exits before locking closes the last writing end, so this read gives 0 instead
    // of blocking.
    const ssize_t n = retry_on_eintr([&] { return ::read(ready[0], &c, 1); });
    ::close(ready[0]);
    if (n != 1) {
        release();
        throw std::runtime_error("the lock holder could not lock " + path);
    }
}

void HeldLock::release()
{
    if (release_fd_ >= 0)
        ::close(release_fd_);
    release_fd_ = -1;
    if (pid_ > 0)
        retry_on_eintr([&] { return ::waitpid(pid_, nullptr, 0); });
    pid_ = -1;
}

}  // namespace vantrellis::testing
