// The door server's reading of a board's secret, and the one comparison
// of what a calling board sent against it.
#pragma once

#include <string>
#include <string_view>

namespace vantrellis {

enum class SecretGate {
    open,    // no secret: the board's directory and the addresses admit it
    closed,  // a secret: only a handshake that holds it is served
    unfit,   // a file no one may trust, or no secret in it: the board is refused
};

struct BoardSecret {
    SecretGate gate = SecretGate::open;
    std::string secret;  // closed: the secret
    std::string why;     // unfit: what is wrong with the file, for the log
};

// The secret of the board whose directory is open as `board_fd`.  The
// file must be a regular file of the door server's own user that no one
// else may read or write, as ssh takes a key: anyone else who could have
// read it could use it, anyone who could write it could let themselves in.
BoardSecret read_board_secret(int board_fd);

// Whether `sent` is exactly `secret`, in a time that depends on their
// lengths only, so that a caller cannot learn the secret byte by byte.
bool secret_matches(std::string_view secret, std::string_view sent);

}  // namespace vantrellis
