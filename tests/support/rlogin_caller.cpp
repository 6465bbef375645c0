/*
 * Plays both ends of a loopback rlogin connection for tests. A caller object owns one connected
 * socket; its reads gather in one buffer, so a later wait also sees text that came earlier. Signs
 * of a reset are remembered in a flag whichever call meets them. The launcher side makes a
 * connection to itself, hands the accepted end to a child process and keeps the other end as the
 * caller.
 */
#include "support/rlogin_caller.h"

#include "support/fixtures.h"
#include "support/pty_session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrellis::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative timeout as no limit at all.
int left_ms(Clock::time_point by)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(by - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

sockaddr_in loopback(int port)
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    return at;
}

}  // namespace

// The first NUL is built by count because a literal would end at it. Client "a", server "b" and
// "ansi/38400" give 1 + 2 + 2 + 11 = 16 bytes.
std::string rlogin_handshake(const std::string& client, const std::string& server,
                             const std::string& term)
{
    return std::string(1, '\0') + client + '\0' + server + '\0' + term + '\0';
}

RloginCaller::~RloginCaller()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int RloginCaller::connect_to(int port, int ms)
{
    const auto by = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Each try takes a new socket, as one whose connect failed can't be relied on for another.
        // The time is checked after the try, so even 0 ms tries once.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in at = loopback(port);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0)
            return fd;
        ::close(fd);
        if (left_ms(by) == 0)
            throw std::runtime_error("no server on port " + std::to_string(port));
        ::usleep(10000);
    }
}

void RloginCaller::send(const std::string& bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; SIGPIPE would end the
        // whole test program.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
            reset_ = true;
            return;  // the door's end is gone: what was not sent is lost
        }
        if (n <= 0)
            throw std::runtime_error("short send");
        sent += static_cast<std::size_t>(n);
    }
}

bool RloginCaller::read_until(const std::string& text, int ms)
{
    return pty::read_until(fd_, received, text, ms);
}

bool RloginCaller::read_to_end(int ms)
{
    // One deadline covers all the reads, so a peer that keeps trickling bytes can't extend the
    // wait.
    const auto by = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, left_ms(by)) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
            received.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        reset_ = reset_ || (n < 0 && errno == ECONNRESET);
        return true;
    }
}

bool RloginCaller::reset()
{
    // A reset that comes after the door's end of file reaches no read: the
    // socket's pending error holds it.
    int error = 0;
    // Reading SO_ERROR also clears it, so the answer is kept in the flag for later calls.
    socklen_t size = sizeof error;
    if (fd_ >= 0 && ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
        (error == ECONNRESET || error == EPIPE))
        reset_ = true;
    return reset_;
}

void RloginCaller::hang_up()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Keeps the destructor from closing a number that may by then belong to another file.
    fd_ = -1;
}

InetdLauncher::InetdLauncher(const std::vector<std::string>& args, bool err_is_connection)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = loopback(0);
    socklen_t size = sizeof at;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
        throw std::runtime_error("no listener");
    // Connecting before the accept doesn't block: the kernel completes the connection in the
    // listener's queue.
    caller_.emplace(RloginCaller::connect_to(ntohs(at.sin_port)));
    const int served = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    Command launcher;
    launcher.program = VANTRELLIS_LAUNCHER;
    launcher.args = args;
    launcher.env = {"PATH=/usr/bin:/bin"};
    launcher.own_session = true;
    launcher.in_fd = launcher.out_fd = served;
    if (err_is_connection)
        launcher.err_fd = served;
    else
        launcher.err_path = io_ / "log";
    // The child has its own copies once started. Ours is closed so that the caller can see the
    // connection end with the child.
    launcher_.emplace(launcher);
    ::close(served);
}

pid_t InetdLauncher::pid() const { return launcher_->pid(); }

int InetdLauncher::end_status(int ms) { return launcher_->exit_within(ms); }

int free_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = loopback(0);
    socklen_t size = sizeof at;
    ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    ::close(fd);
    return ntohs(at.sin_port);
}

}  // namespace vantrellis::testing
