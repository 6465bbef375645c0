// Test helper: the one way the tests start a program (the game, the
// launcher, the sysop tool) as a board, a node or a sysop would, and what
// it wrote and how it ended.
#pragma once

#include "support/temp_dir.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vantrellis::testing {

enum class Input {
    file,    // a regular file of the bytes
    pipe,    // a pipe we write the bytes into, then close
    closed,  // no standard input at all
};

struct Command {
    std::string program;
    std::vector<std::string> args;
    std::string dir = ".";        // where it starts
    std::string input;            // its standard input's bytes
    Input input_kind = Input::file;
    // Its whole environment; unset, it has ours.
    std::optional<std::vector<std::string>> env;
    // A session of its own: no controlling terminal, as on many boards.
    bool own_session = false;
    // Runs a copy anyone may run as this user and group, when we are root.
    std::optional<uid_t> user;
    // Where standard output goes instead of being captured ("" captures).
    std::string out_path;
    bool close_out = false;
    // Standard error left as ours, not captured: for a program that is
    // silent, so that anything there (a sanitizer's report) is seen.
    bool share_err = false;
};

struct Finished {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error, byte for byte, unless shared
    int status = -1;  // exit status, or 128 + signal
};

// A status from waitpid as a number: the exit status, or 128 + signal.
int exit_status(int wait_status);

// Waits for the child `pid` to end; its exit status, or 128 + signal.
int wait_status(pid_t pid);

// A started program, for tests that run many at once or watch one run.
// One not finished when it goes out of scope is killed.
class Process {
public:
    explicit Process(const Command& command);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    pid_t pid() const { return pid_; }
    // Whether it has ended, without waiting.
    bool ended();
    // Waits for the end.
    Finished finish();

private:
    TempDir io_;
    bool capture_out_ = true;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs `command` to its end.
Finished run(const Command& command);

}  // namespace vantrellis::testing
