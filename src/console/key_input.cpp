#include "console/key_input.h"

#include "console/fd_wait.h"
#include "files/retry.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace vantrellis {

bool KeyInput::refill()
{
    const std::size_t want = read_ahead_ ? sizeof buffer_ : 1;
    for (;;) {
        const ssize_t n = retry_on_eintr([&] { return ::read(fd_, buffer_, want); });
        if (n > 0) {
            pos_ = 0;
            len_ = static_cast<std::size_t>(n);
            if (telnet_)
                len_ = decoder_.decode(buffer_, len_);
            if (len_ > 0)
                return true;
            continue;  // only the client's commands: the key is still to come
        }
        if (n < 0 && would_block(errno) && wait_until_ready(fd_, POLLIN))
            continue;
        // End of input or a read error: the caller has gone.
        ended_ = true;
        pos_ = len_ = 0;
        return false;
    }
}

int KeyInput::next()
{
    if (pos_ == len_ && (ended_ || !refill()))
        return -1;
    return buffer_[pos_++];
}

void KeyInput::give_back()
{
    if (read_ahead_ && pos_ < len_) {
        ::lseek(fd_, -static_cast<off_t>(len_ - pos_), SEEK_CUR);
        pos_ = len_;
    }
}

}  // namespace vantrellis
