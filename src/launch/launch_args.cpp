/*
 * Turns the command line into LaunchArgs: the socket option is dealt with first, then the
 * remaining words are taken as one or two names. The help text and the refusal share one usage
 * line.
 */
#include "launch/launch_args.h"

#include "files/refusal.h"

#include <vector>

namespace vantrellis {

std::string launch_help()
{
    // Made a std::string first, since two character pointers cannot be added.
    return std::string(launch_usage_line) +
           "\n"
           "       vantrellis-door --rlogin DATA_ROOT [SECONDS]\n"
           "Starts the door game Vantrellis for one caller.  DROP is the drop file the\n"
           "board wrote (CHAIN.TXT, DOOR32.SYS, DOOR.SYS or DORINFO<N>.DEF) or the node\n"
           "directory it wrote it into.  DATA_DIR holds the player file all nodes share:\n"
           "by default the corvane directory beside the launcher, else\n"
           "/var/games/vantrellis.  --socket N: descriptor N is the caller's telnet\n"
           "connection; --raw-socket N: the same, with no telnet in it.  --rlogin: the\n"
           "door server, for a caller a board sent over rlogin, on standard input and\n"
           "output; DATA_ROOT holds a directory for each board admitted, named by its\n"
           "tag.  See vantrellis-door(6).\n";
}

LaunchArgs parse_launch_args(int argc, char** argv)
{
    // Comes before the names are gathered, because the loop below counts every argument still in
    // argv as a name.
    const std::optional<CallerSocket> socket = take_socket_option(argc, argv);
    const Refusal usage{launch_usage_line};
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i)
        names.emplace_back(argv[i]);
    if (names.empty() || names.size() > 2 || names[0].empty())
        throw usage;
    LaunchArgs args{names[0], std::nullopt, socket};
    // With DROP alone, data_dir stays nullopt, which tells the caller no directory was named.
    if (names.size() == 2)
        args.data_dir = names[1];
    return args;
}

}  // namespace vantrellis
