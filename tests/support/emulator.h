// A build for another machine runs its tests under a user-mode emulator
// (qemu-user, registered with the kernel's binfmt_misc), which the build
// names.  A few views from outside a process are the emulator's there: its
// /proc/PID/exe, and the host's numbers for the calls it makes.
#pragma once

#include "support/temp_dir.h"

#include <climits>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace vantrellis::testing {

// The emulator's program, "" on a native build.
inline constexpr const char* emulator = VANTRELLIS_EMULATOR;
inline constexpr bool under_emulator = emulator[0] != '\0';

// The program process `pid` runs, "" when it is gone.  Under the emulator
// that is the program named to the exec, after the emulator itself on the
// process's command line (binfmt_misc's P flag keeps the caller's argv[0]
// behind it), resolved as /proc/PID/exe would be.
inline std::string program_of(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    char target[PATH_MAX];
    const ssize_t n = ::readlink((proc + "/exe").c_str(), target, sizeof target - 1);
    if (n <= 0)
        return "";
    const std::string exe(target, static_cast<std::size_t>(n));
    const std::string name = exe.substr(exe.rfind('/') + 1);
    if (!under_emulator || name != std::string(emulator).substr(std::string(emulator).rfind('/') + 1))
        return exe;
    const std::string line = read_file(proc + "/cmdline");
    const std::size_t first = line.find('\0');
    if (first == std::string::npos)
        return "";
    std::string program = line.substr(first + 1, line.find('\0', first + 1) - first - 1);
    if (!program.starts_with('/'))
        program = proc + "/cwd/" + program;
    char real[PATH_MAX];
    return ::realpath(program.c_str(), real) ? std::string(real) : program;
}

}  // namespace vantrellis::testing
