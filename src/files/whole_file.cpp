#include "files/whole_file.h"

#include "files/file_calls.h"
#include "files/retry.h"

#include <cerrno>
#include <unistd.h>

namespace vantrellis {

int read_all(int fd, std::string& out, std::size_t limit)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = retry_on_eintr([&] { return file_calls().read(fd, buf, sizeof buf); });
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > limit)
            return EFBIG;
    }
}

int write_all(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = retry_on_eintr(
            [&] { return file_calls().write(fd, bytes.data() + done, bytes.size() - done); });
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace vantrellis
