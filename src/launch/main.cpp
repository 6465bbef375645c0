// The node launcher's entry: from the command line to the game, or one line
// saying why not.
#include "files/help.h"
#include "files/program_end.h"
#include "launch/launch_args.h"
#include "launch/launcher.h"
#include "launch/rlogin_mode.h"

int main(int argc, char** argv)
{
    if (const auto answered = vantrellis::answer_help(argc, argv, "vantrellis-door",
                                                      vantrellis::launch_help().c_str()))
        return *answered;
    return vantrellis::run_program({"vantrellis-door", 1}, [&]() -> int {
        if (const auto rlogin = vantrellis::take_rlogin_args(argc, argv))
            vantrellis::serve_rlogin(*rlogin);
        vantrellis::launch(vantrellis::parse_launch_args(argc, argv));
    });
}
