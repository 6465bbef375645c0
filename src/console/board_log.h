// One line for the board's log: standard error, which a board keeps for
// its log, but never when it is the caller's connection (a board may start
// the door with all three descriptors on the caller's terminal or socket).
#pragma once

#include <string>

namespace vantrellis {

// Writes `line` and a line feed to standard error in one write, unless
// standard error is the caller's connection or their screen's output.
void tell_board(const std::string& line);

}  // namespace vantrellis
