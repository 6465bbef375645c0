#include "support/pty_session.h"

#include "support/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrellis::testing::pty {

using Clock = std::chrono::steady_clock;

bool read_until(int fd, std::string& screen, const std::string& text, int ms, std::size_t from)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (screen.find(text, from) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 || fd < 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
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

std::optional<int> wait_status(pid_t pid, int ms, const std::function<void()>& meanwhile)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        if (meanwhile)
            meanwhile();
        else
            ::usleep(2000);
    }
    return std::nullopt;
}

int wait_exit(pid_t pid, int ms, const std::function<void()>& meanwhile)
{
    const std::optional<int> status = wait_status(pid, ms, meanwhile);
    if (!status)
        return -1;
    return exit_status(*status);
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

}  // namespace vantrellis::testing::pty
