// The node launcher's entry: from the command line to the game, or one line
// saying why not.
#include "files/help.h"
#include "files/refusal.h"
#include "launch/launch_args.h"
#include "launch/launcher.h"
#include "launch/rlogin_mode.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (const auto answered = vantrellis::answer_help(argc, argv, "vantrellis-door",
                                                      vantrellis::launch_help().c_str()))
        return *answered;
    try {
        if (const auto rlogin = vantrellis::take_rlogin_args(argc, argv))
            vantrellis::serve_rlogin(*rlogin);
        vantrellis::launch(vantrellis::parse_launch_args(argc, argv));
    } catch (const vantrellis::Refusal& r) {
        std::fprintf(stderr, "vantrellis-door: %s\n", r.message().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrellis-door: %s\n", e.what());
    }
    return 1;
}
