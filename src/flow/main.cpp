// The door's entry: the board starts it once per caller, in the directory
// holding the caller's door file.  Arguments and environment are not read.
#include "console/terminal_console.h"
#include "flow/game.h"

#include <unistd.h>

namespace {

// Ends the program with status 0 once everything held has been written;
// nothing else runs after the console has finished.
[[noreturn]] void quit(vantrellis::Console& con)
{
    con.finish();
    ::_exit(0);
}

}  // namespace

int main()
{
    // Static, so that their buffers are not on the stack; the console is
    // made here, so the terminal is set up when the run starts.
    static vantrellis::Game game;
    static vantrellis::TerminalConsole con;
    vantrellis::serve_caller(con, game);
    quit(con);
}
