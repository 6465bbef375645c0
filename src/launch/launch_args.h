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

// What --help shows: the usage line, the door server's, and what each
// argument is.
std::string launch_help();

// Throws Refusal with the usage line for anything else.
LaunchArgs parse_launch_args(int argc, char** argv);

}  // namespace vantrellis
