// Socket mode: the board hands the caller's connection over by number
// (WWIV's and Synchronet's %H, Magicka's last argument) and leaves the
// door's standard input and output elsewhere.  Only the option turns it
// on: a socket number in a drop file may name anything by the time the
// door runs.
#pragma once

#include <optional>
#include <string>

namespace vantrellis {

struct CallerSocket {
    int fd = -1;
    // --socket: the caller's telnet connection.  --raw-socket: a board's
    // own connection to the door that carries the keys as they are
    // (Synchronet's pass-through socket), no telnet in it.
    bool telnet = true;
};

// Takes "--socket N" or "--raw-socket N" off the front of the arguments,
// moving the rest down; nothing when neither is there.  Throws Refusal
// unless N is an open, connected stream socket.
std::optional<CallerSocket> take_socket_option(int& argc, char** argv);

// Throws Refusal, naming `named`, unless `fd` is an open stream socket
// connected to its other end: a caller's connection, and nothing else.
void check_connected_stream(int fd, const std::string& named);

// The socket becomes standard input and output (standard error stays the
// board's log) and its own number is closed.  Throws Refusal.
void hand_over(const CallerSocket& socket);

}  // namespace vantrellis
