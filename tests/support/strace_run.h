// Tests that hold a program back with strace: whether strace can trace
// here, and what its log says of the stops it made (the log, not a look at
// /proc, tells a stop of strace's own from a passing trace stop).
#pragma once

#include "support/process.h"
#include "support/skip.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <string>
#include <vector>
#include <unistd.h>

namespace vantrellis::testing {

// Whether strace can trace a program here.
inline bool strace_works()
{
    Command probe;
    probe.program = "/usr/bin/strace";
    probe.args = {"-o", "/dev/null", "/bin/true"};
    return ::access(probe.program.c_str(), X_OK) == 0 && run(probe).status == 0;
}

// `c` run under strace, which logs to `log` and stops it (SIGSTOP) at the
// calls of `calls` that `when` counts (strace's own form: "1", "3+3"), with
// `options` of strace's before them.
inline Command stopped_at(Command c, const std::string& log, const std::string& calls,
                          const std::string& when, const std::vector<std::string>& options = {})
{
    std::vector<std::string> args{"-qq", "-o", log};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-e", "trace=" + calls, "-e",
                             "inject=" + calls + ":signal=SIGSTOP:when=" + when, c.program});
    args.insert(args.end(), c.args.begin(), c.args.end());
    c.program = "/usr/bin/strace";
    c.args = std::move(args);
    return c;
}

// How many times the strace log `log` says its tracee was stopped by SIGSTOP:
// the stops of the threads that were sent it.  Under an emulator the
// program has a thread of the emulator's too (strace -f logs its stop of
// the whole process there as well), which is not counted.
inline int stops_in(const std::string& log)
{
    const std::string text = read_file(log);
    const std::string sent = "--- SIGSTOP {";
    const std::string stopped = "--- stopped by SIGSTOP ---";
    std::vector<std::string> lines, sent_to;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    for (const std::string& line : lines) {
        if (const std::size_t at = line.find(sent); at != std::string::npos)
            sent_to.push_back(line.substr(0, at));
    }
    int n = 0;
    for (const std::string& line : lines) {
        for (const std::string& who : sent_to) {
            if (line == who + stopped) {
                ++n;
                break;
            }
        }
    }
    return n;
}

}  // namespace vantrellis::testing

// Ends the test unless strace is here and can trace a program.
#define SKIP_WITHOUT_STRACE()                                                    \
    do {                                                                         \
        if (::access("/usr/bin/strace", X_OK) != 0)                              \
            SKIP_FOR_LACK("no strace (scripts/ensure-tools test installs it)");  \
        if (!::vantrellis::testing::strace_works())                              \
            GTEST_SKIP() << "no ptrace here";                                    \
    } while (false)
