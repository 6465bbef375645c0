// The caller's standard output as a text stream: every LF goes out as
// CR LF, every other byte unchanged.  On a terminal each text is written at
// once, so a prompt is on screen before the game waits; elsewhere bytes are
// collected in a 512-byte buffer that is written whenever it is full and on
// flush().  A slow reader is waited for; write failures are dropped: a
// caller who has gone must not stop the game.  On a telnet connection the
// stream is then sent by telnet's rules (255 doubled, a lone CR as CR NUL).
#pragma once

#include <cstddef>

namespace vantrellis {

class OutputStream {
public:
    static constexpr std::size_t buffer_size = 512;

    OutputStream(int fd, bool buffered, bool telnet = false)
        : fd_(fd), buffered_(buffered), telnet_(telnet)
    {
    }

    void put(const char* bytes, std::size_t count);
    void flush();
    bool buffered() const { return buffered_; }

private:
    void put_buffered(const char* bytes, std::size_t count);
    void send_telnet(const char* stream, std::size_t count);
    // The pieces the stream is translated in, off the buffer: written at
    // once, or sent by telnet's rules (each then up to twice as long).
    static constexpr std::size_t direct_piece = 1024;
    static constexpr std::size_t telnet_piece = 512;
    void append(const char* bytes, std::size_t count);

    int fd_;
    bool buffered_;
    bool telnet_;
    std::size_t used_ = 0;
    char buffer_[buffer_size];
};

// Writes all of `bytes` to `fd`, retrying on interruption and waiting while
// a non-blocking descriptor is full; gives up quietly on any error or when
// the reader has gone.  Shared by the output stream and the echo.
void write_all_or_drop(int fd, const char* bytes, std::size_t count);

}  // namespace vantrellis
