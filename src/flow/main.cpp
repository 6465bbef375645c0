// The door's entry: the board starts it once per caller, in the directory
// holding the caller's door file.  Arguments and environment are not read.
#include "console/terminal_console.h"
#include "flow/game.h"

int main()
{
    // Static, so that their buffers are not on the stack; the console is
    // made here, so the terminal is set up when the run starts.
    static vantrellis::Game game;
    static vantrellis::TerminalConsole con;
    vantrellis::run_game(con, game);
    vantrellis::quit(con);
}
