// Test helpers: a temporary board directory, and runs of the real game in
// it as a board would start it (no controlling terminal, so no echo).
#pragma once

#include "support/fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <string>
#include <vector>

namespace vantrellis::testing {

// A board: a door file (unless empty) and a "corvane" directory.
class Board {
public:
    explicit Board(const std::string& door = door_file("Tester"), bool with_data_dir = true);
    const std::string& dir() const { return tmp_.path(); }
    std::string path(const std::string& name) const { return tmp_ / name; }
    std::string data_file() const { return path("corvane/corvane.dat"); }

private:
    TempDir tmp_;
};

// The game run in `dir` as a board starts it (no controlling terminal, so
// no echo), with `keys` on standard input.
Command game_command(const std::string& dir, const std::string& keys);
Finished run_game(const std::string& dir, const std::string& keys);

// The sysop's tool run in `dir` with `args`, as a sysop runs it; given
// "-d corvane" first unless `args` name a directory (or ask for --help or
// --version): the tool's own default is beside the binary under test, else
// the machine's /var/games/vantrellis.
Command tool_command(const std::string& dir, const std::vector<std::string>& args);
Finished run_tool(const std::string& dir, const std::vector<std::string>& args);

// The tool's backups of the player file `path`, oldest name first (within
// a second, by their count).
std::vector<std::string> backups_of(const std::string& path);

// Starts the game at once for `nodes` new callers ("<prefix>0", "<prefix>1",
// ...), each node in its own directory whose "corvane" links to
// `shared_data_dir`, all answering `keys`; returns each node's status.
std::vector<int> run_nodes_at_once(const std::string& shared_data_dir, int nodes,
                                   const std::string& prefix, const std::string& keys);

// The game's peak resident set in KiB for one run in `dir`, measured from a
// small parent; -1 when the run failed.
long run_peak_rss_kib(const std::string& dir, const std::string& keys_path);

}  // namespace vantrellis::testing
