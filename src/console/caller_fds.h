// What a board handed over as standard input, output and error, and where
// a caller's keys may be echoed.
#pragma once

namespace vantrellis {

// A board may start us with a standard descriptor closed; each gets
// /dev/null, so that none of the game's own files can land on one (text
// meant for standard output would go into the player file).
void guard_standard_descriptors();

bool is_regular_file(int fd);

// `fd` is a terminal whose foreground process group is not ours: a job
// started in the background, while another one owns the terminal.
bool in_background(int fd);

// Where the echo goes, so that it reaches the caller and no one else.
struct EchoTarget {
    int fd = -1;          // -1: nowhere
    bool reopen = false;  // `fd` (standard input) is read-only: open its device for writing
};

// Standard input itself when it is a terminal or a socket: that is the
// caller's connection.  Otherwise standard output, but only when it is our
// controlling terminal; a pipe or a file on standard input with the
// board's own console as controlling terminal gets no echo.
EchoTarget echo_target();

// Opens the terminal on standard input again for writing; -1 if it cannot.
int reopen_input_for_writing();

}  // namespace vantrellis
