#include "console/raw_mode.h"

#include <csignal>
#include <initializer_list>
#include <termios.h>
#include <unistd.h>

namespace vantrellis {
namespace {

struct termios saved_settings;
volatile sig_atomic_t saved_fd = -1;

void end_by_signal(int sig)
{
    // Only async-signal-safe calls here.
    restore_terminal();
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered when the handler returns: the default action ends us
}

}  // namespace

bool enter_raw_mode(int fd)
{
    struct termios raw;
    if (::tcgetattr(fd, &raw) != 0)
        return false;
    saved_settings = raw;
    saved_fd = fd;

    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW: keys the caller typed ahead stay queued.
    ::tcsetattr(fd, TCSANOW, &raw);
    return true;
}

void restore_terminal()
{
    const int fd = saved_fd;
    if (fd >= 0)
        ::tcsetattr(fd, TCSANOW, &saved_settings);
}

void install_exit_signals()
{
    struct sigaction action {};
    action.sa_handler = end_by_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT})
        sigaddset(&action.sa_mask, sig);
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT})
        ::sigaction(sig, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // Restoring the terminal from a background job must not stop us.
    ::signal(SIGTTOU, SIG_IGN);
}

}  // namespace vantrellis
