/*
 * Works the caller's end of a pseudo-terminal: gathers output in a growing string until an
 * expected text shows, types keys and compares settings. Terminal owns both descriptors and marks
 * each as -1 once closed, so an early close and the destructor do not clash. read_until also
 * serves sockets.
 */
#include "support/pty_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <unistd.h>

namespace vantrellis::testing::pty {

using Clock = std::chrono::steady_clock;

bool read_until(int fd, std::string& screen, const std::string& text, int ms, std::size_t from)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (screen.find(text, from) == std::string::npos) {
        // The time left is worked out anew on each pass, so a trickle of output cannot stretch the
        // wait; a poll cut short by a signal just loops.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 || fd < 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // On Linux a master whose slave is closed everywhere gives EIO, not 0; both count as the
        // end.
        if (n <= 0)
            return false;
        screen.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

void type(int fd, const std::string& keys)
{
    ASSERT_EQ(::write(fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

bool settings_as(int fd, const termios& before)
{
    termios now{};
    if (::tcgetattr(fd, &now) != 0)
        return false;
    return now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag &&
           now.c_cflag == before.c_cflag && now.c_lflag == before.c_lflag &&
           std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc) == 0;
}

Terminal::Terminal(winsize size)
{
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

Terminal::~Terminal()
{
    close_slave();
    close_master();
}

void Terminal::close_master()
{
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

void Terminal::close_slave()
{
    if (slave_ >= 0)
        ::close(slave_);
    slave_ = -1;
}

}  // namespace vantrellis::testing::pty
