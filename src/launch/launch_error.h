// A reason the launcher cannot start the game, told in one line.
#pragma once

#include <stdexcept>
#include <string>

namespace vantrellis {

struct LaunchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "what: path" with the path's control bytes written as \xHH (and a
// backslash as \\), so the message stays one line whatever the path holds.
std::string describe(const std::string& what, const std::string& path);

}  // namespace vantrellis
