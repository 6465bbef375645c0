// One child timed from its fork to its end, with its peak resident set:
// the benchmarks' runs through the tests' one runner.  Every child is
// forked from a small static program and started without a controlling
// terminal, as a board may start a door; its resident set is its own, not
// a large parent's.
#pragma once

#include "support/process.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantrellis::bench {

struct Sample {
    double seconds;
    long rss_kib;
    int status;  // the exit status, or 128 + the signal that ended it
};

// A child started and not yet waited for.
using Started = std::unique_ptr<vantrellis::testing::Process>;

// Starts argv[0] with `argv` in `dir`, standard input from the file `in`,
// standard output to the file `out` (made anew), with `env` ("NAME=value")
// added to its environment.
inline Started start_child(const std::string& dir, std::vector<std::string> argv,
                           const std::string& in = "/dev/null",
                           const std::string& out = "/dev/null",
                           const std::vector<std::string>& env = {})
{
    vantrellis::testing::Command child;
    child.program = argv[0];
    child.args.assign(argv.begin() + 1, argv.end());
    child.dir = dir;
    child.env_added = env;
    child.own_session = true;
    child.in_path = in;
    child.out_path = out;
    child.share_err = true;
    return std::make_unique<vantrellis::testing::Process>(child);
}

// Waits for a started child: its time from the fork, peak resident set and
// status.
inline Sample finish_child(const Started& s)
{
    const vantrellis::testing::Finished f = s->finish();
    return {f.seconds, f.max_rss_kib, f.status};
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
