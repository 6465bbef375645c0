// The game's one entry for its main: serves the caller in the current
// directory and ends the process.
#pragma once

namespace vantrellis {

// `telnet`: the caller's connection speaks telnet (the launcher's socket
// mode says so).  `own_connection`: the connection on standard input and
// output is ours alone (the launcher's rlogin mode), so the game closes it
// itself, cleanly, at the end.
[[noreturn]] void play(bool telnet, bool own_connection = false);

// Tells the board's log, never the caller, why a run stopped: the line
// "PROGRAM: WHY", for the main's end of a run that threw.
void tell_board_why(const char* program, const char* why);

}  // namespace vantrellis
