/*
 * Works out from descriptor types, access modes and session ownership where a caller's keys may be
 * echoed; when echo_target() sets `reopen`, the echo needs the descriptor from
 * reopen_input_for_writing().
 */
#include "console/caller_fds.h"

#include "files/file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace vantrellis {
namespace {

bool same_device(int a, int b)
{
    struct stat sa;
    struct stat sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev &&
           S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode);
}

bool is_socket(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

void guard_standard_descriptors()
{
    // open() returns the lowest free number, so going upwards fills each gap exactly: with 0 open
    // and 1 closed, it returns 1.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && file_calls().open("/dev/null", O_RDWR, 0) != fd)
            break;
}

bool is_regular_file(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool in_background(int fd)
{
    // Fails when `fd` is not our controlling terminal: then no foreground
    // job can be disturbed.
    const pid_t foreground = ::tcgetpgrp(fd);
    return foreground >= 0 && foreground != ::getpgrp();
}

EchoTarget echo_target()
{
    const int in = STDIN_FILENO;
    const int out = STDOUT_FILENO;
    if (::isatty(in) || is_socket(in)) {
        if ((::fcntl(in, F_GETFL) & O_ACCMODE) != O_RDONLY)
            return {in, false};
        // Standard output on the same terminal spares a reopen.
        if (::isatty(in) && ::isatty(out) && same_device(in, out))
            return {out, false};
        return ::isatty(in) ? EchoTarget{in, true} : EchoTarget{};
    }
    // tcgetsid() gives -1 for a terminal that isn't our controlling one, which never equals our
    // session id.
    if (::isatty(out) && ::tcgetsid(out) == ::getsid(0))
        return {out, false};
    return {};
}

int reopen_input_for_writing()
{
    // Opening through /proc makes a new file description with its own access mode; O_NOCTTY keeps
    // the terminal from becoming our controlling one.
    return file_calls().open("/proc/self/fd/0", O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
}

}  // namespace vantrellis
