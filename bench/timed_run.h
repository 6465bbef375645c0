// One child timed from its fork to its end, with its peak resident set:
// the benchmarks' one way to run a program.  Every child is forked from a
// small static program and started without a controlling terminal, as a
// board may start a door; its resident set is its own, not a large
// parent's.
#pragma once

#include "support/fixtures.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <string>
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

// Runs argv[0] with `argv` in `dir`, standard input from the file `in`,
// standard output to the file `out` (made anew).
inline Sample timed_run(const std::string& dir, std::vector<std::string> argv,
                        const std::string& in = "/dev/null", const std::string& out = "/dev/null")
{
    const std::vector<char*> words = vantrellis::testing::pointers(argv);
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        const int i = open(in.c_str(), O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (i < 0 || o < 0)
            _exit(125);
        dup2(i, 0);
        dup2(o, 1);
        execv(words[0], words.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    return {double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) * 1e-9,
            usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace vantrellis::bench
