/*
 * Prepares board directories and runs the game, the sysop's tool and a memory probe as child
 * processes. The command builders fill in a Command without starting anything, so the same
 * settings serve both run, which gives back a finished result, and a Process, which lets several
 * games overlap.
 */
#include "support/board.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VANTRELLIS_BINARY
#error "VANTRELLIS_BINARY names the game under test"
#endif

namespace vantrellis::testing {

Board::Board(const std::string& door, bool with_data_dir)
{
    if (!door.empty())
        write_file(path("chain.txt"), door);
    if (with_data_dir)
        ::mkdir(path("corvane").c_str(), 0755);
}

Command game_command(const std::string& dir, const std::string& keys)
{
    Command game;
    game.program = VANTRELLIS_BINARY;
    game.dir = dir;
    game.input = keys;
    game.own_session = true;  // no controlling terminal: the echo is dropped, as on many boards
    game.share_err = true;    // only a line for a caller it cannot store goes there
    return game;
}

Finished run_game(const std::string& dir, const std::string& keys) { return run(game_command(dir, keys)); }

Command tool_command(const std::string& dir, const std::vector<std::string>& args)
{
    Command sysop;
    sysop.program = VANTRELLIS_PLAYERS_BINARY;
    sysop.args = args;
    sysop.dir = dir;
    return sysop;
}

Finished run_tool(const std::string& dir, const std::vector<std::string>& args)
{
    return run(tool_command(dir, args));
}

// The probe gets the directory, the keys file and the game binary as arguments, and its output is
// parsed as a number: "2048" gives 2048. A non-zero status or output that does not start with a
// number gives -1.
long run_peak_rss_kib(const std::string& dir, const std::string& keys_path)
{
    Command probe;
    probe.program = VANTRELLIS_PEAK_RSS;
    probe.args = {dir, keys_path, VANTRELLIS_BINARY};
    const Finished r = run(probe);
    long kib = -1;
    if (r.status != 0 || std::sscanf(r.out.c_str(), "%ld", &kib) != 1)
        return -1;
    return kib;
}

std::vector<int> run_nodes_at_once(const std::string& shared_data_dir, int nodes,
                                   const std::string& prefix, const std::string& keys)
{
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (int i = 0; i < nodes; ++i) {
        dirs.push_back(std::make_unique<TempDir>());
        const TempDir& d = *dirs.back();
        write_file(d / "chain.txt", door_file(prefix + std::to_string(i)));
        // A relative target would be resolved from the node's own directory, so shared_data_dir
        // has to be absolute for the nodes to meet in one place.
        if (::symlink(shared_data_dir.c_str(), (d / "corvane").c_str()) != 0)
            throw std::runtime_error("symlink failed");
    }
    std::vector<std::unique_ptr<Process>> started;
    // All nodes start before the first finish below; finishing inside this loop would run them one
    // after another. Statuses come back in node order, not in order of exit.
    for (const auto& d : dirs)
        started.push_back(std::make_unique<Process>(game_command(d->path(), keys)));
    std::vector<int> statuses;
    for (const auto& node : started)
        statuses.push_back(node->finish().status);
    return statuses;
}

}  // namespace vantrellis::testing
