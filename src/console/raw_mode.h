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

// Hang-up and termination signals restore the terminal and end the process
// by the same signal; a write to a closed pipe is ignored, not fatal.
void install_exit_signals();

}  // namespace vantrellis
