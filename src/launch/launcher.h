// From the node's drop file to the game.
#pragma once

#include "launch/launch_args.h"

namespace vantrellis {

// Prepares the run directory and replaces this process with the game;
// throws Refusal when it cannot.
[[noreturn]] void launch(const LaunchArgs& args);

}  // namespace vantrellis
