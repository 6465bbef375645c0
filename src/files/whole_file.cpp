/*
 * Repeats reads and writes until the whole transfer is done; reading reports failure by throwing,
 * writing by false and errno.
 */
#include "files/whole_file.h"

#include "files/file_calls.h"
#include "files/refusal.h"
#include "files/retry.h"

#include <cerrno>
#include <unistd.h>

namespace vantrellis {

void read_all(int fd, std::string& out, std::size_t limit, const std::string& shown)
{
    char buf[65536];
    // Tested before each read, so `out` can overshoot: with limit 10 and 4 bytes held, one read
    // may leave 65540.
    while (out.size() <= limit) {
        const ssize_t n = retry_on_eintr([&] { return file_calls().read(fd, buf, sizeof buf); });
        if (n < 0)
            throw Refusal{"cannot read", shown, errno};
        if (n == 0)
            return;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool write_all(int fd, const char* bytes, std::size_t count, bool (*again)(int fd))
{
    while (count > 0) {
        const ssize_t n = retry_on_eintr([&] { return file_calls().write(fd, bytes, count); });
        if (n < 0 && again && again(fd))
            continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so the caller would otherwise report a
            // stale one.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace vantrellis
