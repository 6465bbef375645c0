// A run of the real game started the way a board hands it its standard
// descriptors, driven from the caller's side: what the caller receives, what
// the pseudo-terminal receives and its settings afterwards.
#pragma once

#include "support/board.h"
#include "support/pty_session.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace vantrellis::testing {

using Clock = std::chrono::steady_clock;

// What a standard descriptor of the game is.
enum class Kind { pty, pty_read_only, socket, pipe, file };

inline bool is_pty(Kind k) { return k == Kind::pty || k == Kind::pty_read_only; }

// How the board starts the game.
struct Handover {
    Kind in = Kind::file;
    Kind out = Kind::file;     // Kind::socket with in == socket: the same socket
    bool controlling = false;  // the pseudo-terminal is the game's controlling terminal
    bool in_nonblock = false;  // set on the open file description, shared with us
    bool out_nonblock = false; // a pipe of one page, then
    std::vector<int> blocked{};  // in the signal mask the game starts with
    bool background = false;   // its own process group, not the terminal's foreground one
    rlim_t open_files = 0;     // RLIMIT_NOFILE, 0 for none
    rlim_t file_size_limit = 0;  // RLIMIT_FSIZE in bytes, 0 for none
    std::string keys_file{};   // standard input's bytes when it is a file
};

// Reads what arrives on `fd` into `into`; false on end or error.  A master
// in packet mode gives a leading byte: 0 for data, else a status change.
inline bool take(int fd, std::string& into, bool packets, int& statuses)
{
    char buf[8192];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0)
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    if (!packets) {
        into.append(buf, static_cast<std::size_t>(n));
    } else if (buf[0] == TIOCPKT_DATA) {
        into.append(buf + 1, static_cast<std::size_t>(n - 1));
    } else {
        ++statuses;
    }
    return true;
}

// One run of the game as `how` sets it up, driven from the caller's side.
class BoardRun {
public:
    BoardRun(const Board& board, const Handover& how)
    {
        ::signal(SIGPIPE, SIG_IGN);
        const bool need_pty = is_pty(how.in) || is_pty(how.out) || how.controlling;
        if (need_pty) {
            terminal_.emplace();
            master_ = terminal_->master();
            slave_ = terminal_->slave();
            // Packet mode tells us whenever anyone changes the terminal's
            // flow control, which raw mode does.
            int on = 1;
            ::ioctl(master_, TIOCPKT, &on);
            ::tcgetattr(slave_, &before_);
        }
        int in_fd = -1;
        int out_fd = -1;
        if (how.in == Kind::socket) {
            int sv[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
                throw std::runtime_error("socketpair failed");
            caller_in_ = caller_out_ = sv[0];
            in_fd = out_fd = game_side_ = sv[1];
        }
        if (how.in == Kind::pipe) {
            int p[2];
            if (::pipe(p) != 0)
                throw std::runtime_error("pipe failed");
            in_fd = p[0];
            caller_in_ = p[1];
        }
        if (how.out == Kind::pipe) {
            int p[2];
            if (::pipe(p) != 0)
                throw std::runtime_error("pipe failed");
            caller_out_ = p[0];
            out_fd = p[1];
            if (how.out_nonblock)
                ::fcntl(out_fd, F_SETPIPE_SZ, 4096);
            pipe_size_ = ::fcntl(out_fd, F_GETPIPE_SZ);
        }
        if (how.in == Kind::file) {
            write_file(io_ / "keys", how.keys_file);
            in_fd = ::open((io_ / "keys").c_str(), O_RDONLY);
        }
        if (how.out == Kind::file)
            out_fd = ::open((io_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (how.in == Kind::pty)
            in_fd = slave_;
        if (how.in == Kind::pty_read_only)
            in_fd = ::open(::ptsname(master_), O_RDONLY | O_NOCTTY);
        if (is_pty(how.out))
            out_fd = slave_;
        if (how.in == Kind::pty || how.in == Kind::pty_read_only)
            caller_in_ = master_;
        if (is_pty(how.out))
            caller_out_ = master_;
        // Set on the open file descriptions the game gets, shared with us.
        if (how.in_nonblock)
            ::fcntl(in_fd, F_SETFL, ::fcntl(in_fd, F_GETFL) | O_NONBLOCK);
        if (how.out_nonblock)
            ::fcntl(out_fd, F_SETFL, ::fcntl(out_fd, F_GETFL) | O_NONBLOCK);

        Command game;
        game.program = VANTRELLIS_BINARY;
        game.dir = board.dir();
        game.own_session = true;
        if (how.controlling)
            game.controlling_tty = slave_;
        game.background = how.background;
        game.in_fd = in_fd;
        game.out_fd = out_fd;
        game.share_err = true;
        game.close_others = true;
        game.blocked = how.blocked;
        game.limits = {{RLIMIT_CORE, 0}};
        if (how.open_files > 0)
            game.limits.emplace_back(RLIMIT_NOFILE, how.open_files);
        if (how.file_size_limit > 0)
            game.limits.emplace_back(RLIMIT_FSIZE, how.file_size_limit);
        game_.emplace(game);
        for (int fd : {in_fd, out_fd})
            if (fd >= 0 && fd != slave_ && fd != game_side_)
                ::close(fd);
        if (how.in_nonblock)
            nonblock_fd_ = how.in == Kind::socket ? game_side_ : slave_;
    }

    ~BoardRun()
    {
        game_.reset();
        for (int fd : {caller_in_, caller_out_, game_side_})
            if (fd >= 0 && fd != master_ && fd != slave_)
                ::close(fd);
    }

    void type(char key) { pty::type(caller_in_, std::string(1, key)); }
    void type_all(const std::string& keys) { pty::type(caller_in_, keys); }
    void end_input()
    {
        ::close(caller_in_);
        caller_in_ = -1;
    }

    // Reads the caller's stream until it holds `size` bytes; false after
    // `ms` without them.
    bool read_until(std::size_t size, int ms = 10000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (received.size() < size) {
            if (Clock::now() > end)
                return false;
            poll_once(100);
        }
        return true;
    }
    // Reads whatever else comes until 150 ms pass without anything.
    void drain()
    {
        while (poll_once(150)) {
        }
    }

    // The game's status, 128 + signal, or -1 if it is still running after
    // `ms` (then it is killed).  A stop by a terminal signal is 200 + signal.
    int wait_exit(int ms = 10000)
    {
        return game_->exit_within(ms, [this] { poll_once(5); });
    }
    bool running() { return !game_->ended(); }
    void kill(int sig) { game_->signal(sig); }

    // The output pipe is full and no one reads it: the game has to wait.
    bool wait_until_output_full(int ms = 10000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            int queued = 0;
            ::ioctl(caller_out_, FIONREAD, &queued);
            // Writes are at most a block; a pipe page takes only whole ones.
            if (queued > pipe_size_ - 512)
                return true;
            if (!running())
                return false;
            ::usleep(1000);
        }
        return false;
    }
    void reader_leaves()
    {
        ::close(caller_out_);
        caller_out_ = -1;
    }

    std::string file_out() const { return read_file(io_ / "out"); }
    bool settings_as_before() const { return pty::settings_as(slave_, before_); }
    bool has_pty() const { return master_ >= 0; }
    // Still non-blocking: the flag the board shares with us was left alone.
    std::optional<bool> shared_flag_kept() const
    {
        if (nonblock_fd_ < 0)
            return std::nullopt;
        return (::fcntl(nonblock_fd_, F_GETFL) & O_NONBLOCK) != 0;
    }

    std::string received;  // the caller's stream
    std::string terminal;  // the pseudo-terminal, when it is not the caller's stream
    int terminal_changes = 0;

private:
    // One wait for either stream; false when nothing came within `ms`.
    bool poll_once(int ms)
    {
        pollfd p[2];
        nfds_t n = 0;
        if (caller_out_ >= 0 && !(caller_out_ == master_ ? master_ended_ : out_ended_))
            p[n++] = {caller_out_, POLLIN, 0};
        if (master_ >= 0 && master_ != caller_out_ && !master_ended_)
            p[n++] = {master_, POLLIN, 0};
        if (n == 0) {
            ::usleep(static_cast<useconds_t>(ms) * 1000);
            return false;
        }
        if (::poll(p, n, ms) <= 0)
            return false;
        bool any = false;
        for (nfds_t i = 0; i < n; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP)))
                continue;
            const bool is_master = p[i].fd == master_;
            std::string& into = p[i].fd == caller_out_ ? received : terminal;
            const std::size_t had = into.size();
            const int changes = terminal_changes;
            if (!take(p[i].fd, into, is_master, terminal_changes)) {
                (is_master ? master_ended_ : out_ended_) = true;
                continue;
            }
            any = any || into.size() > had || terminal_changes != changes;
        }
        return any;
    }

    TempDir io_;
    std::optional<pty::Terminal> terminal_;
    int master_ = -1;  // the terminal's, when there is one
    int slave_ = -1;
    int caller_in_ = -1;
    int caller_out_ = -1;
    int game_side_ = -1;  // our copy of the game's end of the socket
    int nonblock_fd_ = -1;
    int pipe_size_ = 0;
    std::optional<Process> game_;
    bool out_ended_ = false;
    bool master_ended_ = false;
    termios before_{};
};

}  // namespace vantrellis::testing
