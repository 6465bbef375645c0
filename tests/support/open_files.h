// What files a running process has open, read from /proc: for tests that
// wait for a program to reach a step (its open of the player file) rather
// than for a fixed time.
#pragma once

#include "support/temp_dir.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vantrellis::testing {

enum class OpenFor { any, writing };

// Process `pid` has the file at `path` open (for writing, when asked).
inline bool has_open(pid_t pid, const std::string& path, OpenFor how = OpenFor::any)
{
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real))
        return false;
    const std::string proc = "/proc/" + std::to_string(pid);
    for (int fd = 0; fd < 64; ++fd) {
        char target[PATH_MAX] = {};
        const std::string link = proc + "/fd/" + std::to_string(fd);
        if (::readlink(link.c_str(), target, sizeof target - 1) <= 0 || std::strcmp(target, real) != 0)
            continue;
        if (how == OpenFor::any)
            return true;
        const std::string info = read_file(proc + "/fdinfo/" + std::to_string(fd));
        const std::size_t at = info.find("flags:");
        if (at != std::string::npos &&
            (std::strtol(info.c_str() + at + 6, nullptr, 8) & O_ACCMODE) != O_RDONLY)
            return true;
    }
    return false;
}

// The children of process `pid`, as the kernel lists them (ended ones
// not yet waited for among them).
inline std::vector<pid_t> children(pid_t pid)
{
    const std::string p = std::to_string(pid);
    std::istringstream listed(read_file("/proc/" + p + "/task/" + p + "/children"));
    std::vector<pid_t> found;
    for (pid_t child; listed >> child;)
        found.push_back(child);
    return found;
}

// The first child of process `pid` (a program started through strace or
// a shell), or -1.
inline pid_t first_child(pid_t pid)
{
    const std::vector<pid_t> found = children(pid);
    return found.empty() ? -1 : found.front();
}

// Process `pid` is in the system call `number` (SYS_read, SYS_write) on
// its descriptor `fd`: waiting for a key, or on a terminal that takes no
// more output.  /proc's view of the call it is in.
inline bool in_call_on(pid_t pid, long number, int fd)
{
    std::istringstream call(read_file("/proc/" + std::to_string(pid) + "/syscall"));
    long in = -1;
    std::string first;
    call >> in >> first;
    return in == number && first == "0x" + std::to_string(fd);
}

// Polls `ready` every millisecond until it holds or `ms` have passed;
// whether it holds.
template <typename Ready>
bool wait_until(Ready ready, int ms)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ready() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ready();
}

}  // namespace vantrellis::testing
