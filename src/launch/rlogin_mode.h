// The door server's side of the launcher: vantrellis-door --rlogin
// DATA_ROOT [SECONDS], started once per connection with the connection as
// standard input and output (inetd, or systemd's Accept=yes).  It reads the
// calling board's rlogin handshake, admits the board when DATA_ROOT holds a
// directory named by its tag, writes the caller's chain.txt in a node
// directory of that board's and becomes the game on the connection.
#pragma once

#include <optional>
#include <string>

namespace vantrellis {

struct RloginArgs {
    std::string root;  // one directory per admitted board, named by its tag
    int seconds = 5;   // the whole handshake must arrive within this
};

inline constexpr int handshake_seconds_limit = 60;

// The rlogin mode's command line, when argv[1] is --rlogin; nothing
// otherwise.  Throws Refusal with the usage line for a wrong one.
std::optional<RloginArgs> take_rlogin_args(int argc, char** argv);

// Serves the caller on standard input and output: replaces this process
// with the game, or tells the log and the caller why not, closes the
// connection and ends with status 1.
[[noreturn]] void serve_rlogin(const RloginArgs& args);

}  // namespace vantrellis
