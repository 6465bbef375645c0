// Tests that hold a program back with strace: whether strace can trace
// here, and what its log says of the stops it made (the log, not a look at
// /proc, tells a stop of strace's own from a passing trace stop).
#pragma once

#include "support/process.h"
#include "support/skip.h"
#include "support/temp_dir.h"

#include <string>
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

// How many times the strace log `log` says its tracee was stopped by SIGSTOP.
inline int stops_in(const std::string& log)
{
    const std::string text = read_file(log);
    const std::string line = "--- stopped by SIGSTOP ---";
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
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
