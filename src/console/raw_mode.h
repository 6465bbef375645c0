// The caller's terminal: put into raw mode at start, and put back exactly as
// found on every way out, also when a board ends the game with a signal.
#pragma once

namespace vantrellis {

// Saves the settings of terminal `fd` and makes it raw: no line editing, no
// echo, no signal keys (Ctrl-C is key 3), no CR/LF mapping of input (Enter
// is 13), no output processing.  False when `fd` is no terminal.
bool enter_raw_mode(int fd);

// Puts back the settings saved by enter_raw_mode; harmless when none were.
// Async-signal-safe.
void restore_terminal();

// Hang-up, termination and every other signal a board may send whose
// default is to end the process restore the terminal and end the process
// by the same signal; they are unblocked if the board blocked them.  A
// write to a closed pipe or past a file-size limit, and reading or setting
// the terminal from a background job, fail instead of ending or stopping
// the game.
void install_exit_signals();

}  // namespace vantrellis
