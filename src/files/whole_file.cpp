#include "files/whole_file.h"

#include "files/refusal.h"
#include "files/retry.h"

#include <cerrno>
#include <unistd.h>

namespace vantrellis {

void read_all(int fd, std::string& out, std::size_t limit, const std::string& shown)
{
    char buf[65536];
    while (out.size() <= limit) {
        const ssize_t n = retry_on_eintr([&] { return ::read(fd, buf, sizeof buf); });
        if (n < 0)
            throw Refusal{"cannot read", shown, errno};
        if (n == 0)
            return;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

bool write_all(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = retry_on_eintr(
            [&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace vantrellis
