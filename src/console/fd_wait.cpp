#include "console/fd_wait.h"

#include "files/retry.h"

#include <cerrno>
#include <poll.h>

namespace vantrellis {

bool wait_until_ready(int fd, short events)
{
    pollfd p{fd, events, 0};
    if (retry_on_eintr([&] { return ::poll(&p, 1, -1); }) <= 0)
        return false;
    // Only POLLHUP, POLLERR or POLLNVAL: nothing will ever come or go.
    return (p.revents & events) != 0;
}

bool would_block(int err)
{
    return err == EAGAIN || err == EWOULDBLOCK;
}

}  // namespace vantrellis
