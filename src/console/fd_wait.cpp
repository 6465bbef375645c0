#include "console/fd_wait.h"

#include <cerrno>
#include <poll.h>

namespace vantrellis {

bool wait_until_ready(int fd, short events)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (p.revents & events)
            return true;
        // Only POLLHUP, POLLERR or POLLNVAL: nothing will ever come or go.
        return false;
    }
}

bool would_block(int err)
{
    return err == EAGAIN || err == EWOULDBLOCK;
}

}  // namespace vantrellis
