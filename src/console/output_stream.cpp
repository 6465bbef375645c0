#include "console/output_stream.h"

#include "console/fd_wait.h"
#include "console/telnet.h"
#include "files/retry.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace vantrellis {

void write_all_or_drop(int fd, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = retry_on_eintr([&] { return ::write(fd, bytes, count); });
        if (n < 0 && would_block(errno) && wait_until_ready(fd, POLLOUT))
            continue;
        if (n <= 0)
            return;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

void OutputStream::put(const char* bytes, std::size_t count)
{
    if (telnet_)
        put_telnet(bytes, count);
    else if (buffered_)
        put_buffered(bytes, count);
    else
        put_direct(bytes, count);
}

void OutputStream::append(const char* bytes, std::size_t count)
{
    while (count > 0) {
        const std::size_t room = buffer_size - used_;
        const std::size_t take = count < room ? count : room;
        std::memcpy(buffer_ + used_, bytes, take);
        used_ += take;
        bytes += take;
        count -= take;
        if (used_ == buffer_size)
            flush();
    }
}

void OutputStream::put_buffered(const char* bytes, std::size_t count)
{
    static constexpr char crlf[2] = {'\r', '\n'};
    while (count > 0) {
        const void* lf = std::memchr(bytes, '\n', count);
        const std::size_t run =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) : count;
        append(bytes, run);
        if (!lf)
            return;
        append(crlf, 2);
        bytes += run + 1;
        count -= run + 1;
    }
}

void OutputStream::put_direct(const char* bytes, std::size_t count)
{
    // Translate into a stack buffer so that one text is one write.
    char out[1024];
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (used + 2 > sizeof out) {
            write_all_or_drop(fd_, out, used);
            used = 0;
        }
        if (bytes[i] == '\n')
            out[used++] = '\r';
        out[used++] = bytes[i];
    }
    write_all_or_drop(fd_, out, used);
}

void OutputStream::put_telnet(const char* bytes, std::size_t count)
{
    // The text stream's bytes in pieces that never split a CR LF, each
    // piece then sent as telnet wants it.
    char stream[telnet_piece];
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (used + 2 > sizeof stream) {
            send_telnet(stream, used);
            used = 0;
        }
        if (bytes[i] == '\n')
            stream[used++] = '\r';
        stream[used++] = bytes[i];
    }
    send_telnet(stream, used);
}

void OutputStream::send_telnet(const char* stream, std::size_t count)
{
    char sent[2 * telnet_piece];
    const std::size_t n = telnet_encode(stream, count, sent);
    if (buffered_)
        append(sent, n);
    else
        write_all_or_drop(fd_, sent, n);
}

void OutputStream::flush()
{
    write_all_or_drop(fd_, buffer_, used_);
    used_ = 0;
}

}  // namespace vantrellis
