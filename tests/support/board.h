// Test helpers: a temporary board directory, and runs of the real game in
// it as a board would start it (no controlling terminal, so no echo).
#pragma once

#include "support/fixtures.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vantrellis::testing {

// A string literal's bytes, NULs and all, without the closing NUL.
template <std::size_t N>
std::string bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A copy of the program `binary` that any user may run.  Tests that run a
// program as an unprivileged user must not depend on the build directory
// being open to that user: a checkout under a private directory is not.
// The copy lasts as long as the test program; call it before a fork.
std::string runnable_by_anyone(const std::string& binary);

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

struct RunResult {
    std::string out;   // standard output, byte for byte
    int status = -1;   // exit status, or 128 + signal
};

enum class Stdin { file, pipe };

struct RunOptions {
    Stdin stdin_kind = Stdin::file;
    std::vector<std::string> args;
    // Where stdout goes instead of being captured ("" captures).
    std::string stdout_path;
    bool close_stdout = false;
};

// Runs the game in `dir` with `keys` on standard input.
RunResult run_game(const std::string& dir, const std::string& keys, const RunOptions& options = {});

// Starts the game in `dir` with standard input from `keys_path` and output
// to `out_path`; returns the pid, for tests that run many at once.
int start_game(const std::string& dir, const std::string& keys_path, const std::string& out_path);
int wait_status(int pid);

// Starts the game at once for `nodes` new callers ("<prefix>0", "<prefix>1",
// ...), each node in its own directory whose "corvane" links to
// `shared_data_dir`, all answering `keys`; returns each node's status.
std::vector<int> run_nodes_at_once(const std::string& shared_data_dir, int nodes,
                                   const std::string& prefix, const std::string& keys);

// The game's peak resident set in KiB for one run in `dir`, measured from a
// small parent; -1 when the run failed.
long run_peak_rss_kib(const std::string& dir, const std::string& keys_path);

}  // namespace vantrellis::testing
