#include "console/output_stream.h"

#include "console/fd_wait.h"
#include "console/telnet.h"
#include "files/whole_file.h"

#include <cerrno>
#include <cstring>
#include <poll.h>

namespace vantrellis {

namespace {

// The text stream's bytes, every LF as CR LF, translated into a stack
// buffer and handed to `send` in pieces of at most `size` bytes that never
// split a CR LF.
template <std::size_t size, typename Send>
void in_crlf_pieces(const char* bytes, std::size_t count, Send send)
{
    char piece[size];
    std::size_t used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (used + 2 > size) {
            send(piece, used);
            used = 0;
        }
        if (bytes[i] == '\n')
            piece[used++] = '\r';
        piece[used++] = bytes[i];
    }
    send(piece, used);
}

// A write that failed only because the descriptor is non-blocking and
// full is made again once it can take more.
bool wait_to_write(int fd) { return would_block(errno) && wait_until_ready(fd, POLLOUT); }

}  // namespace

void write_all_or_drop(int fd, const char* bytes, std::size_t count)
{
    // What a caller who has gone cannot take is dropped: it must not stop
    // the game.
    static_cast<void>(write_all(fd, bytes, count, wait_to_write));
}

void OutputStream::put(const char* bytes, std::size_t count)
{
    if (telnet_) {
        // Each piece then sent as telnet wants it.
        in_crlf_pieces<telnet_piece>(bytes, count, [this](const char* piece, std::size_t n) {
            send_telnet(piece, n);
        });
    } else if (buffered_) {
        put_buffered(bytes, count);
    } else {
        // A text of up to a piece is one write.
        in_crlf_pieces<direct_piece>(bytes, count, [this](const char* piece, std::size_t n) {
            write_all_or_drop(fd_, piece, n);
        });
    }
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
