// vantrellis-door's command line: [--socket N | --raw-socket N] DROP [DATA_DIR].
#pragma once

#include "launch/socket_option.h"

#include <optional>
#include <string>

namespace vantrellis {

struct LaunchArgs {
    std::string drop;                     // a drop file, or the directory holding it
    std::optional<std::string> data_dir;  // where the player file is kept
    std::optional<CallerSocket> socket;   // socket mode: the caller's connection
};

inline constexpr const char* launch_usage_line =
    "usage: vantrellis-door [--socket N | --raw-socket N] DROP [DATA_DIR]";

// What --help shows.
inline constexpr const char* launch_help =
    "usage: vantrellis-door [--socket N | --raw-socket N] DROP [DATA_DIR]\n"
    "       vantrellis-door --rlogin DATA_ROOT [SECONDS]\n"
    "Starts the door game Vantrellis for one caller.  DROP is the drop file the\n"
    "board wrote (CHAIN.TXT, DOOR32.SYS, DOOR.SYS or DORINFO<N>.DEF) or the node\n"
    "directory it wrote it into.  DATA_DIR holds the player file all nodes share:\n"
    "by default the corvane directory beside the launcher, else\n"
    "/var/games/vantrellis.  --socket N: descriptor N is the caller's telnet\n"
    "connection; --raw-socket N: the same, with no telnet in it.  --rlogin: the\n"
    "door server, for a caller a board sent over rlogin, on standard input and\n"
    "output; DATA_ROOT holds a directory for each board admitted, named by its\n"
    "tag.  See vantrellis-door(6).\n";

// Throws Refusal with the usage line for anything else.
LaunchArgs parse_launch_args(int argc, char** argv);

}  // namespace vantrellis
