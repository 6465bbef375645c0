// Keys from standard input, one byte a key.  From a regular file the keys
// are read ahead in large blocks and the unused rest is handed back on
// finish(); from a terminal, a pipe or a socket one byte is read at a time,
// so the keys typed after the last one the game takes stay for whoever
// reads the line next.  A non-blocking descriptor is waited on: only the
// end of input or a real error ends the keys.  On a telnet connection the
// client's commands are taken out and CR LF or CR NUL is one Enter; keys
// are then never read ahead.
#pragma once

#include "console/telnet.h"

#include <cstddef>

namespace vantrellis {

class KeyInput {
public:
    KeyInput(int fd, bool read_ahead, bool telnet = false)
        : fd_(fd), read_ahead_(read_ahead && !telnet), telnet_(telnet)
    {
    }

    // True when the next key is already held and next() will not wait.
    bool ready() const { return pos_ < len_; }
    // Keys come from a regular file: a read never waits for the caller.
    bool reads_ahead() const { return read_ahead_; }
    // 0..255, or -1 once input has ended or failed; it stays ended.
    int next();
    // Moves a regular file's offset back to the first unused key.
    void give_back();

private:
    bool refill();

    int fd_;
    bool read_ahead_;
    bool telnet_;
    TelnetDecoder decoder_;
    bool ended_ = false;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    unsigned char buffer_[64 * 1024];
};

}  // namespace vantrellis
