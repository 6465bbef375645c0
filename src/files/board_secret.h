// A door-server board's secret: the file in the board's directory that the
// sysop's tool writes and the door server reads.  When it is there, a
// calling board is served only when its rlogin handshake's client-user
// field holds exactly the secret.
#pragma once

#include <cstddef>

namespace vantrellis {

// In DATA_ROOT/TAG, beside the board's player file: one line, the secret.
inline constexpr const char* board_secret_name = "rlogin-secret";

// The secret rides in a handshake field, which holds at most 127 bytes.
inline constexpr std::size_t board_secret_limit = 127;

}  // namespace vantrellis
