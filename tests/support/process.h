// Test helper: the one way the tests and the benchmarks start a program
// (the game, the launcher, the sysop tool, a board's wrapper) as a board, a
// node, inetd or a sysop would, and what it wrote and how it ended.  Plain
// code, no test framework, so that the benchmarks' small static programs
// start their children through it too.
#pragma once

#include "support/temp_dir.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace vantrellis::testing {

enum class Input {
    file,    // a regular file of the bytes
    pipe,    // a pipe we write the bytes into, then close
    closed,  // no standard input at all
};

// A descriptor of ours the child gets under a number of its own, as a
// board hands a door the caller's socket by number.
struct Handed {
    int ours;
    int as;
};

struct Command {
    std::string program;
    std::vector<std::string> args;
    std::string dir = ".";        // where it starts
    std::string input;            // its standard input's bytes
    Input input_kind = Input::file;
    // Its whole environment; unset, it has ours.
    std::optional<std::vector<std::string>> env;
    // "NAME=value" settings put into that environment, replacing any of
    // the same name.
    std::vector<std::string> env_added;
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

    // What boards, their wrappers and inetd do besides.  A descriptor
    // given here wins over the settings above for its stream.
    std::string in_path;   // standard input from this file instead of `input`
    std::string err_path;  // standard error appended to this file (a log)
    int in_fd = -1;        // descriptors of ours as its standard input,
    int out_fd = -1;       // output and error: a terminal, a socket, a pipe
    int err_fd = -1;
    std::vector<Handed> handed;
    // Every descriptor above 2 closed, but the handed ones, as a board that
    // passes nothing else on.
    bool close_others = false;
    // Closed last: standard descriptors a board leaves closed.
    std::vector<int> closed;
    // Made its controlling terminal, in a session of its own.
    int controlling_tty = -1;
    // In a process group of its own, not the terminal's foreground one: a
    // session leader stays in the foreground as a shell would and waits
    // for it; a stop by a terminal signal then ends it, as 200 + signal.
    bool background = false;
    // The signal mask it starts with; unset, ours.
    std::optional<std::vector<int>> blocked;
    // Resource limits, each soft and hard (RLIMIT_NOFILE, RLIMIT_FSIZE, ...).
    std::vector<std::pair<int, rlim_t>> limits;
    // A bare program name looked up on PATH, as exec by a board does.
    bool search_path = false;
    // Run in the child in place of a program, its result the exit status:
    // a piece of the game in a process set up as a board sets up the game.
    std::function<int()> body;
};

struct Finished {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error, byte for byte, unless shared
    int status = -1;  // exit status, or 128 + signal
    long max_rss_kib = 0;  // its peak resident set
    double seconds = 0;    // from just before its fork to the wait that saw its end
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
    // Just before the fork.
    std::chrono::steady_clock::time_point started() const { return started_; }
    // Whether it has ended, without waiting.
    bool ended();
    // Waits up to `ms` for the end, calling `meanwhile` between looks (a
    // pause of 2 ms when empty); whether it ended.
    bool wait_for(int ms, const std::function<void()>& meanwhile = {});
    // Its exit status (128 + signal) once ended within `ms`, else -1.
    int exit_within(int ms, const std::function<void()>& meanwhile = {});
    // The status waitpid gave for its end, once it has ended.
    std::optional<int> waited() const { return waited_; }
    void signal(int sig) const;
    // The signal to its whole process group (a session leader's).
    void signal_group(int sig) const;
    // Waits for the end.
    Finished finish();

private:
    // Takes the end when it has come (or waits for it); whether it has.
    bool reap(bool wait);

    std::optional<TempDir> io_;
    bool capture_out_ = true;
    bool capture_err_ = true;
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point ended_at_;
    std::optional<int> waited_;
    rusage usage_{};
};

// Runs `command` to its end.
Finished run(const Command& command);

// Standard output as a board may leave it to a program, set on `command`:
// "closed", "/dev/full", or else a pipe whose reader has gone (its writing
// end ours until this goes).
class LostOutput {
public:
    LostOutput(Command& command, const std::string& kind);
    ~LostOutput();
    LostOutput(const LostOutput&) = delete;
    LostOutput& operator=(const LostOutput&) = delete;

private:
    int pipe_end_ = -1;
};

}  // namespace vantrellis::testing
