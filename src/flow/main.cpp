// The door's entry: the board starts it once per caller, in the directory
// holding the caller's door file.  The environment is not read; of the
// arguments only two options, both given by the launcher: --telnet, the
// caller's connection speaks telnet (socket mode); --own-connection, the
// connection is the game's alone and it closes it itself (rlogin mode).
// --help and --version alone on the command line are answered instead of
// a game; no board gives them.
#include "files/help.h"
#include "files/program_end.h"
#include "flow/play.h"

#include <cstring>

namespace {

const char* const usage =
    "usage: vantrellis [--telnet] [--own-connection]\n"
    "The door game Vantrellis.  A board starts it once per caller, in the directory\n"
    "that holds the caller's door file chain.txt and the player file's directory\n"
    "corvane.  --telnet: standard input and output are the caller's telnet\n"
    "connection; --own-connection: that socket is the game's alone, closed cleanly\n"
    "at the end.  The launcher vantrellis-door gives both as needed.\n"
    "See vantrellis(6).\n";

}  // namespace

int main(int argc, char** argv)
{
    if (const auto answered = vantrellis::answer_help(argc, argv, "vantrellis", usage))
        return *answered;
    bool telnet = false;
    bool own_connection = false;
    for (int i = 1; i < argc; ++i) {
        telnet = telnet || std::strcmp(argv[i], "--telnet") == 0;
        own_connection = own_connection || std::strcmp(argv[i], "--own-connection") == 0;
    }
    return vantrellis::run_program({"vantrellis", 1, "out of memory", vantrellis::tell_board_why},
                                   [&]() -> int { vantrellis::play(telnet, own_connection); });
}
