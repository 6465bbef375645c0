// The game's one entry for its main: serves the caller in the current
// directory and ends the process.
#pragma once

namespace vantrellis {

// `telnet`: the caller's connection speaks telnet (the launcher's socket
// mode says so).
[[noreturn]] void play(bool telnet);

}  // namespace vantrellis
