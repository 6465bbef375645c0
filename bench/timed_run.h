// One child timed from its fork to its end, with its peak resident set:
// the benchmarks' one way to run a program.  Every child is forked from a
// small static program and started without a controlling terminal, as a
// board may start a door; its resident set is its own, not a large
// parent's.
#pragma once

#include "support/fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vantrellis::bench {

struct Sample {
    double seconds;
    long rss_kib;
    int status;  // the exit status, or 128 + the signal that ended it
};

// A child started and not yet waited for.
struct Started {
    pid_t pid = -1;
    timespec t0{};
};

// Starts argv[0] with `argv` in `dir`, standard input from the file `in`,
// standard output to the file `out` (made anew), with `env` ("NAME=value")
// added to its environment.
inline Started start_child(const std::string& dir, std::vector<std::string> argv,
                           const std::string& in = "/dev/null",
                           const std::string& out = "/dev/null",
                           const std::vector<std::string>& env = {})
{
    const std::vector<char*> words = vantrellis::testing::pointers(argv);
    std::vector<std::string> settings = env;
    Started s;
    clock_gettime(CLOCK_MONOTONIC, &s.t0);
    s.pid = fork();
    if (s.pid == 0) {
        setsid();
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        for (std::string& setting : settings)
            putenv(setting.data());
        const int i = open(in.c_str(), O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (i < 0 || o < 0)
            _exit(125);
        dup2(i, 0);
        dup2(o, 1);
        execv(words[0], words.data());
        _exit(127);
    }
    return s;
}

// Waits for a started child: its time from the fork, peak resident set and
// status.
inline Sample finish_child(const Started& s)
{
    int status = 0;
    rusage usage{};
    wait4(s.pid, &status, 0, &usage);
    timespec t1{};
    clock_gettime(CLOCK_MONOTONIC, &t1);
    return {double(t1.tv_sec - s.t0.tv_sec) + double(t1.tv_nsec - s.t0.tv_nsec) * 1e-9,
            usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

// Runs argv[0] with `argv` in `dir`, standard input from the file `in`,
// standard output to the file `out` (made anew).
inline Sample timed_run(const std::string& dir, std::vector<std::string> argv,
                        const std::string& in = "/dev/null", const std::string& out = "/dev/null")
{
    return finish_child(start_child(dir, std::move(argv), in, out));
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace vantrellis::bench
