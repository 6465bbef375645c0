// The console of a real run: standard output, standard input, and the
// echo drawn on the controlling terminal (/dev/tty), never into standard
// output.  Without a controlling terminal the echo is dropped.
#pragma once

#include "console/console.h"
#include "console/key_input.h"
#include "console/output_stream.h"

namespace vantrellis {

class TerminalConsole final : public Console {
public:
    // Sets everything up before the first text: the exit signals, raw mode
    // when standard input is a terminal, the output buffering, the echo.
    TerminalConsole();
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void put(const char* bytes, std::size_t count) override { out_.put(bytes, count); }
    int getkey() override;
    void finish() override;

private:
    void echo(unsigned char key);
    void flush_echo();

    bool raw_;  // first member: the terminal is set up before anything else
    OutputStream out_;
    KeyInput keys_;
    int echo_fd_;
    // With standard output elsewhere, echoes wait here until the game
    // would block for a key, so a fast key file costs no write per key.
    bool echo_at_once_;
    std::size_t echo_used_ = 0;
    char echo_buffer_[512];
};

}  // namespace vantrellis
