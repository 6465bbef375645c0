#include "launch/launch_args.h"

#include "files/refusal.h"

#include <vector>

namespace vantrellis {

LaunchArgs parse_launch_args(int argc, char** argv)
{
    const std::optional<CallerSocket> socket = take_socket_option(argc, argv);
    const Refusal usage{launch_usage_line};
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i)
        names.emplace_back(argv[i]);
    if (names.empty() || names.size() > 2 || names[0].empty())
        throw usage;
    LaunchArgs args{names[0], std::nullopt, socket};
    if (names.size() == 2)
        args.data_dir = names[1];
    return args;
}

}  // namespace vantrellis
