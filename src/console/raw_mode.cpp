#include "console/raw_mode.h"

#include <atomic>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace vantrellis {
namespace {

struct termios saved_settings;
volatile sig_atomic_t saved_fd = -1;

// Signals whose default action ends the process.  Each restores the
// terminal first.  SIGALRM: an alarm set by the board survives exec;
// SIGXCPU: a CPU-time limit; the rest may come from a board's scripts.
constexpr int exit_signals[] = {SIGHUP,  SIGTERM, SIGINT,  SIGQUIT,   SIGALRM,
                                SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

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
    // A signal handler that sees the descriptor must see the settings too.
    std::atomic_signal_fence(std::memory_order_release);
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
    std::atomic_signal_fence(std::memory_order_acquire);
    if (fd >= 0)
        ::tcsetattr(fd, TCSANOW, &saved_settings);
}

void install_exit_signals()
{
    struct sigaction action {};
    action.sa_handler = end_by_signal;
    sigemptyset(&action.sa_mask);
    sigset_t exits;
    sigemptyset(&exits);
    for (int sig : exit_signals) {
        sigaddset(&action.sa_mask, sig);
        sigaddset(&exits, sig);
    }
    for (int sig : exit_signals)
        ::sigaction(sig, &action, nullptr);
    // A board may pass them on blocked (threaded servers do): a hang-up
    // would then never reach us.
    ::sigprocmask(SIG_UNBLOCK, &exits, nullptr);

    ::signal(SIGPIPE, SIG_IGN);
    // A full disk or a file-size limit makes the append fail (and be cut
    // back) instead of ending the game.
    ::signal(SIGXFSZ, SIG_IGN);
    // Restoring the terminal from a background job must not stop us, and
    // reading it from there fails instead of stopping us: the run ends as
    // on a hang-up.
    ::signal(SIGTTOU, SIG_IGN);
    ::signal(SIGTTIN, SIG_IGN);
}

}  // namespace vantrellis
