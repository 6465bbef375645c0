/*
 * Shuts the sending side of a socket, then reads and drops input until the other end closes, an
 * error comes or the time is up. The descriptor stays open; closing it is left to the calling
 * code.
 */
#include "files/connection_end.h"

#include "files/retry.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {

void end_connection(int fd, int drain_ms)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
        return;
    ::shutdown(fd, SHUT_WR);
    using Clock = std::chrono::steady_clock;
    // One fixed deadline for the whole loop, so a caller who keeps sending cannot extend the wait.
    const Clock::time_point by = Clock::now() + std::chrono::milliseconds(drain_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(by - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || retry_on_eintr([&] { return ::poll(&p, 1, static_cast<int>(left)); }) <= 0)
            return;
        char dropped[4096];
        // Never blocks, even if poll reported input that is gone; the loop then polls again.
        const ssize_t n = ::recv(fd, dropped, sizeof dropped, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            return;  // the caller's end too: nothing left to reset
    }
}

}  // namespace vantrellis
