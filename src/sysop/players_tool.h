// The sysop's tool for the player file, as one call over its command line.
#pragma once

namespace vantrellis {

// Runs `vantrellis-players` with its arguments; returns the exit status.
int players_tool(int argc, char** argv);

}  // namespace vantrellis
