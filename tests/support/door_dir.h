// The door as a sysop unpacks it: the game and the launcher side by side
// with the shared "corvane" directory, and the launcher run off a terminal.
#pragma once

#include <string>
#include <vector>

namespace vantrellis::testing {

// A sample drop file from tests/drop-files, as a board writes it.
std::string drop_fixture(const std::string& name);

// Copies the built game and launcher into `dir` (made when missing), with
// an empty "corvane" beside them.
void make_door_dir(const std::string& dir);

// Sets a file's modification time `seconds` into the past.
void make_older(const std::string& path, long seconds);

struct LaunchRun {
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status, or 128 + signal
};

// Runs `program` with `args` in `cwd` with its own session (no terminal),
// `keys` on standard input, `env` as its whole environment.
LaunchRun run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& keys, const std::vector<std::string>& env = {"PATH=/usr/bin:/bin"},
                      const std::string& cwd = "/");

}  // namespace vantrellis::testing
