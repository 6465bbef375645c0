/*
 * Writes a whole string in a loop and returns the error itself.
 */
#include "files/write_all.h"

#include <cerrno>
#include <unistd.h>

namespace vantrellis {

int write_all(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // If 4 of 10 bytes were taken, the next write offers 6 from offset 4.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace vantrellis
