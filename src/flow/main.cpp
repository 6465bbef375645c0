// The door's entry: the board starts it once per caller, in the directory
// holding the caller's door file.  The environment is not read; of the
// arguments only one option: --telnet, the caller's connection speaks
// telnet (the launcher gives it in socket mode).
#include "console/terminal_console.h"
#include "flow/game.h"

#include <cstring>
#include <unistd.h>

namespace {

bool telnet_option(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--telnet") == 0)
            return true;
    return false;
}

// Ends the program with status 0 once everything held has been written;
// nothing else runs after the console has finished.
[[noreturn]] void quit(vantrellis::Console& con)
{
    con.finish();
    ::_exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    // Static, so that their buffers are not on the stack; the console is
    // made here, so the terminal is set up when the run starts.
    static vantrellis::Game game;
    static vantrellis::TerminalConsole con(telnet_option(argc, argv));
    vantrellis::serve_caller(con, game);
    quit(con);
}
