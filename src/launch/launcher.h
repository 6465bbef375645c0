// vantrellis-door DROP [DATA_DIR]: from the node's drop file to the game.
#pragma once

namespace vantrellis {

// Prepares the run directory and replaces this process with the game;
// returns only on failure, with the exit status, after one line on
// standard error.
int launch(int argc, char** argv);

}  // namespace vantrellis
