// The door's entry: the board starts it once per caller, in the directory
// holding the caller's door file.  The environment is not read; of the
// arguments only two options, both given by the launcher: --telnet, the
// caller's connection speaks telnet (socket mode); --own-connection, the
// connection is the game's alone and it closes it itself (rlogin mode).
#include "flow/play.h"

#include <cstring>

int main(int argc, char** argv)
{
    bool telnet = false;
    bool own_connection = false;
    for (int i = 1; i < argc; ++i) {
        telnet = telnet || std::strcmp(argv[i], "--telnet") == 0;
        own_connection = own_connection || std::strcmp(argv[i], "--own-connection") == 0;
    }
    vantrellis::play(telnet, own_connection);
}
