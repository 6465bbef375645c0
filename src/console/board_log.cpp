#include "console/board_log.h"

#include "files/file_calls.h"
#include "files/retry.h"
#include "records/same_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

// `a` and `b` lead to one place: a terminal's device, however reached, or
// one socket, pipe or file.
bool same_place(int a, int b)
{
    struct stat sa;
    struct stat sb;
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0)
        return false;
    if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode))
        return sa.st_rdev == sb.st_rdev;
    return same_file(sa, sb);
}

// A line there would reach the caller: standard error shares standard
// input's connection or standard output's file (what the caller sees), or
// it is a terminal at all, since the caller's echo may go there.  A socket
// of its own is a log (systemd's journal gives one).
bool reaches_caller()
{
    struct stat st;
    if (::fstat(STDERR_FILENO, &st) != 0)
        return true;
    if (S_ISCHR(st.st_mode) && ::isatty(STDERR_FILENO))
        return true;
    return same_place(STDERR_FILENO, STDIN_FILENO) || same_place(STDERR_FILENO, STDOUT_FILENO);
}

}  // namespace

void tell_board(const std::string& line)
{
    if (reaches_caller())
        return;
    const std::string whole = line + '\n';
    // A board's log is most often a file.
    if (retry_on_eintr([&] {
            return file_calls().write(STDERR_FILENO, whole.data(), whole.size());
        }) < 0) {
        // Nowhere else to say it.
    }
}

}  // namespace vantrellis
