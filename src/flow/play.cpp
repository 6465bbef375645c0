#include "flow/play.h"

#include "files/connection_end.h"
#include "console/board_log.h"
#include "console/terminal_console.h"
#include "flow/game.h"

#include <string>
#include <unistd.h>

namespace vantrellis {

void play(bool telnet, bool own_connection)
{
    // Static, so that their buffers are not on the stack; the console is
    // made here, so the terminal is set up when the run starts.
    static Game game;
    static TerminalConsole con(telnet);
    serve_caller(con, game);
    // Status 0 once everything held has been written; nothing else runs
    // after the console has finished.
    con.finish();
    if (own_connection)
        end_connection(STDIN_FILENO);
    ::_exit(0);
}

void tell_board_why(const char* program, const char* why)
{
    tell_board(std::string(program) + ": " + why);
}

}  // namespace vantrellis
