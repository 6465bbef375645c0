#include "console/terminal_console.h"

#include "console/echo.h"
#include "console/raw_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

bool is_regular_file(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool prepare_caller_terminal()
{
    // A board may start us with a standard descriptor closed; the game's
    // own files must never land on one of them (output to "stdout" would
    // go into the player file), so each gets /dev/null.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDWR) != fd)
            break;
    install_exit_signals();
    return enter_raw_mode(STDIN_FILENO);
}

int open_echo_terminal()
{
    return ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

TerminalConsole::TerminalConsole()
    : raw_(prepare_caller_terminal()),
      out_(STDOUT_FILENO, !::isatty(STDOUT_FILENO)),
      keys_(STDIN_FILENO, is_regular_file(STDIN_FILENO)),
      echo_fd_(open_echo_terminal()),
      echo_at_once_(!out_.buffered())
{
}

void TerminalConsole::echo(unsigned char key)
{
    if (echo_fd_ < 0)
        return;
    char drawn[2];
    const std::size_t n = render_echo(key, drawn);
    if (echo_used_ + n > sizeof echo_buffer_)
        flush_echo();
    for (std::size_t i = 0; i < n; ++i)
        echo_buffer_[echo_used_++] = drawn[i];
    if (echo_at_once_)
        flush_echo();
}

void TerminalConsole::flush_echo()
{
    write_all_or_drop(echo_fd_, echo_buffer_, echo_used_);
    echo_used_ = 0;
}

int TerminalConsole::getkey()
{
    if (!keys_.ready())
        flush_echo();
    const int key = keys_.next();
    if (key >= 0)
        echo(static_cast<unsigned char>(key));
    return key;
}

void TerminalConsole::finish()
{
    out_.flush();
    if (echo_fd_ >= 0)
        flush_echo();
    keys_.give_back();
    if (raw_)
        restore_terminal();
}

}  // namespace vantrellis
