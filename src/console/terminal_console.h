// The console of a real run: standard output, standard input, and the
// echo drawn on the caller's connection, never into a redirected standard
// output and never on a board's own console.
#pragma once

#include "console/caller_fds.h"
#include "console/console.h"
#include "console/key_input.h"
#include "console/output_stream.h"

namespace vantrellis {

class TerminalConsole final : public Console {
public:
    // Sets everything up before the first text: the standard descriptors,
    // the exit signals, raw mode when standard input is a terminal we may
    // change, the output buffering, where the echo goes.  Opens nothing the
    // run could do without: the door file and the player file come first.
    // `telnet`: the caller's connection speaks telnet, both ways.
    explicit TerminalConsole(bool telnet = false);
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void put(const char* bytes, std::size_t count) override { out_.put(bytes, count); }
    int getkey() override;
    void finish() override;

private:
    void echo(unsigned char key);

    bool raw_;  // first member: the terminal is set up before anything else
    bool telnet_;
    OutputStream out_;
    KeyInput keys_;
    EchoTarget echo_;
};

}  // namespace vantrellis
