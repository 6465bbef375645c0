// The door's entry: the board starts it once per caller, in the directory
// holding the caller's door file.  The environment is not read; of the
// arguments only one option: --telnet, the caller's connection speaks
// telnet (the launcher gives it in socket mode).
#include "flow/play.h"

#include <cstring>

int main(int argc, char** argv)
{
    bool telnet = false;
    for (int i = 1; i < argc; ++i)
        telnet = telnet || std::strcmp(argv[i], "--telnet") == 0;
    vantrellis::play(telnet);
}
