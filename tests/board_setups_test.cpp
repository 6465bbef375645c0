// The game started the ways boards and their wrappers start it: standard
// input and output a pseudo-terminal (the controlling terminal or not), a
// socket, pipes or regular files, non-blocking or not, with signals blocked,
// in a background process group, with few descriptors or a file-size
// limit.  Each row is checked against what the caller's side receives,
// byte for byte, and the terminal's settings afterwards.
#include "console/terminal_console.h"
#include "mansion/walk.h"
#include "support/board.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// The tests are built with the game's own flags.
#if defined(__SANITIZE_ADDRESS__)
#define SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZED_BUILD 1
#endif
#endif
#ifndef SANITIZED_BUILD
#define SANITIZED_BUILD 0
#endif

namespace vantrellis::testing {
namespace {

using Clock = std::chrono::steady_clock;

// What a standard descriptor of the game is.
enum class Kind { pty, pty_read_only, socket, pipe, file };

// Where the caller's keys are drawn.
enum class Echo {
    with_output,  // in the caller's stream, right after the prompt that asked
    on_terminal,  // on the pseudo-terminal alone (standard output elsewhere)
    nowhere,
};

struct Row {
    std::string what{};
    Kind in = Kind::file;
    Kind out = Kind::file;  // Kind::socket with in == socket: the same socket
    bool controlling = false;  // the pseudo-terminal is the game's controlling terminal
    bool in_nonblock = false;
    bool out_nonblock = false;
    std::vector<int> blocked{};  // in the signal mask the game starts with
    bool background = false;   // its own process group, not the terminal's foreground one
    rlim_t open_files = 0;     // RLIMIT_NOFILE, 0 for none
    bool full_player_file = false;  // RLIMIT_FSIZE at the player file's size
    std::string keys{};        // each typed once the caller has seen the prompt for it
    int signal_after = 0;      // sent once the prompt after the last key is seen
    Echo echo = Echo::with_output;
    bool cooked_output = false;  // the terminal still maps LF to CR LF (not made raw)
    bool slow_reader = false;  // keys all typed at once; output read only once the pipe is full
    int status = 0;
};

bool is_pty(Kind k) { return k == Kind::pty || k == Kind::pty_read_only; }

std::string render(char key)
{
    const auto c = static_cast<unsigned char>(key);
    if ((c < 0x20 && c != 7 && c != 8 && c != 10 && c != 13) || c == 0x7F)
        return {'^', static_cast<char>(c ^ 0x40)};
    return {key};
}

const std::string prompts[] = {"Would you like to play?\r\n", "Command?  ", "Which door? (L or R)  "};

// End of the next prompt in `s` from `from`, or npos.
std::size_t next_prompt_end(const std::string& s, std::size_t from)
{
    std::size_t best = std::string::npos;
    for (const auto& p : prompts) {
        const std::size_t at = s.find(p, from);
        if (at != std::string::npos && (best == std::string::npos || at + p.size() < best))
            best = at + p.size();
    }
    return best;
}

// The caller's stream: `out` with each key's echo after the prompt that
// read it.  `cuts` gets where each prompt ends, before its echo, and one
// more for the prompt after the last key.
std::string with_echo(const std::string& out, const std::string& keys, bool echo,
                      std::vector<std::size_t>& cuts)
{
    std::string s;
    std::size_t from = 0;
    for (char k : keys) {
        const std::size_t end = next_prompt_end(out, from);
        if (end == std::string::npos)
            break;
        s += out.substr(from, end - from);
        cuts.push_back(s.size());
        if (echo)
            s += render(k);
        from = end;
    }
    const std::size_t end = next_prompt_end(out, from);
    cuts.push_back(end == std::string::npos ? s.size() + out.size() - from
                                            : s.size() + end - from);
    s += out.substr(from);
    return s;
}

std::string lf_to_crlf(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Ten records of someone else: a whole file a new caller's record would
// be appended to.
std::string ten_records()
{
    std::string file;
    for (int i = 0; i < 10; ++i)
        file += placeholder_record();
    return file;
}

void prepare(const Board& board, const Row& row)
{
    if (row.full_player_file)
        write_file(board.data_file(), ten_records());
}

// Reads what arrives on `fd` into `into`; false on end or error.  A master
// in packet mode gives a leading byte: 0 for data, else a status change.
bool take(int fd, std::string& into, bool packets, int& statuses)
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

// One run of the game as `row` sets it up, driven from the caller's side.
class BoardRun {
public:
    BoardRun(const Board& board, const Row& row) : row_(row)
    {
        ::signal(SIGPIPE, SIG_IGN);
        const bool need_pty = is_pty(row.in) || is_pty(row.out) || row.controlling;
        if (need_pty) {
            if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0)
                throw std::runtime_error("openpty failed");
            // Packet mode tells us whenever anyone changes the terminal's
            // flow control, which raw mode does.
            int on = 1;
            ::ioctl(master_, TIOCPKT, &on);
            ::tcgetattr(slave_, &before_);
        }
        int in_fd = -1;
        int out_fd = -1;
        if (row.in == Kind::socket) {
            int sv[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
                throw std::runtime_error("socketpair failed");
            caller_in_ = caller_out_ = sv[0];
            in_fd = out_fd = game_side_ = sv[1];
        }
        if (row.in == Kind::pipe) {
            int p[2];
            if (::pipe(p) != 0)
                throw std::runtime_error("pipe failed");
            in_fd = p[0];
            caller_in_ = p[1];
        }
        if (row.out == Kind::pipe) {
            int p[2];
            if (::pipe(p) != 0)
                throw std::runtime_error("pipe failed");
            caller_out_ = p[0];
            out_fd = p[1];
            if (row.out_nonblock)
                ::fcntl(out_fd, F_SETPIPE_SZ, 4096);
            pipe_size_ = ::fcntl(out_fd, F_GETPIPE_SZ);
        }
        if (row.in == Kind::file) {
            write_file(io_ / "keys", row.keys);
            in_fd = ::open((io_ / "keys").c_str(), O_RDONLY);
        }
        if (row.out == Kind::file)
            out_fd = ::open((io_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (row.in == Kind::pty)
            in_fd = slave_;
        if (row.in == Kind::pty_read_only)
            in_fd = ::open(::ptsname(master_), O_RDONLY | O_NOCTTY);
        if (is_pty(row.out))
            out_fd = slave_;
        if (row.in == Kind::pty || row.in == Kind::pty_read_only)
            caller_in_ = master_;
        if (is_pty(row.out))
            caller_out_ = master_;

        pid_ = ::fork();
        if (pid_ == 0)
            start_game(board.dir(), in_fd, out_fd);
        for (int fd : {in_fd, out_fd})
            if (fd >= 0 && fd != slave_ && fd != game_side_)
                ::close(fd);
        if (row.in_nonblock)
            nonblock_fd_ = row.in == Kind::socket ? game_side_ : slave_;
    }

    ~BoardRun()
    {
        if (!exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {master_, slave_, caller_in_, caller_out_, game_side_})
            if (fd >= 0 && fd != master_ && fd != slave_)
                ::close(fd);
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }

    void type(char key)
    {
        if (::write(caller_in_, &key, 1) != 1)
            ADD_FAILURE() << "cannot type";
    }
    void type_all(const std::string& keys)
    {
        ASSERT_EQ(::write(caller_in_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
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
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            poll_once(5);
        }
        return -1;
    }
    bool running()
    {
        int status = 0;
        if (exited_ || ::waitpid(pid_, &status, WNOHANG) != pid_)
            return !exited_;
        exited_ = true;
        early_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    int early_status() const { return early_status_; }
    void kill(int sig) { ::kill(pid_, sig); }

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
    bool settings_as_before() const
    {
        termios now{};
        if (::tcgetattr(slave_, &now) != 0)
            return false;
        return now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
               now.c_cflag == before_.c_cflag && now.c_lflag == before_.c_lflag &&
               std::memcmp(now.c_cc, before_.c_cc, sizeof now.c_cc) == 0;
    }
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

    [[noreturn]] void start_game(const std::string& dir, int in_fd, int out_fd)
    {
        ::setsid();
        if (row_.controlling)
            ::ioctl(slave_, TIOCSCTTY, 0);
        if (row_.background) {
            // The session leader stays in the foreground as a shell would;
            // the game runs in a process group of its own.
            const pid_t game = ::fork();
            if (game > 0) {
                ::setpgid(game, game);
                int status = 0;
                while (::waitpid(game, &status, WUNTRACED) < 0 && errno == EINTR) {
                }
                if (WIFSTOPPED(status)) {
                    ::kill(game, SIGKILL);
                    ::_exit(200 + WSTOPSIG(status) > 255 ? 255 : 200 + WSTOPSIG(status));
                }
                ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            }
            ::setpgid(0, 0);
        }
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        if (row_.in_nonblock)
            ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
        if (row_.out_nonblock)
            ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
        sigset_t mask;
        sigemptyset(&mask);
        for (int sig : row_.blocked)
            sigaddset(&mask, sig);
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (row_.open_files > 0) {
            const rlimit files{row_.open_files, row_.open_files};
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        if (row_.full_player_file) {
            const rlim_t size = ten_records().size();
            const rlimit fsize{size, size};
            ::setrlimit(RLIMIT_FSIZE, &fsize);
        }
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        ::execl(VANTRELLIS_BINARY, VANTRELLIS_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }

    Row row_;
    TempDir io_;
    int master_ = -1;
    int slave_ = -1;
    int caller_in_ = -1;
    int caller_out_ = -1;
    int game_side_ = -1;  // our copy of the game's end of the socket
    int nonblock_fd_ = -1;
    int pipe_size_ = 0;
    pid_t pid_ = -1;
    bool exited_ = false;
    bool out_ended_ = false;
    bool master_ended_ = false;
    int early_status_ = -1;
    termios before_{};
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.what; }

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = [] {
        std::vector<Row> t;
        auto add = [&](Row r) { t.push_back(std::move(r)); };
        add({.what = "pty, the controlling terminal",
             .in = Kind::pty, .out = Kind::pty, .controlling = true, .keys = "yeq"});
        add({.what = "pty, O_NONBLOCK on the description shared with the board",
             .in = Kind::pty, .out = Kind::pty, .controlling = true, .in_nonblock = true,
             .keys = "yeq"});
        add({.what = "socket on standard input and output (socket mode)",
             .in = Kind::socket, .out = Kind::socket, .keys = "yeq"});
        add({.what = "socket, O_NONBLOCK",
             .in = Kind::socket, .out = Kind::socket, .in_nonblock = true, .keys = "yeq"});
        add({.what = "pipes (a wrapper)",
             .in = Kind::pipe, .out = Kind::pipe, .keys = "yeq", .echo = Echo::nowhere});
        add({.what = "pipes, the board's own console the controlling terminal",
             .in = Kind::pipe, .out = Kind::pipe, .controlling = true, .keys = "yeq",
             .echo = Echo::nowhere});
        add({.what = "socket, the board's own console the controlling terminal",
             .in = Kind::socket, .out = Kind::socket, .controlling = true, .keys = "yeq"});
        add({.what = "pipe in, output to the controlling terminal",
             .in = Kind::pipe, .out = Kind::pty, .controlling = true, .keys = "yeq",
             .cooked_output = true});
        add({.what = "pty not the controlling terminal (setsid, no TIOCSCTTY)",
             .in = Kind::pty, .out = Kind::pty, .keys = "yeq"});
        add({.what = "pty read-only on standard input, output to a pipe",
             .in = Kind::pty_read_only, .out = Kind::pipe, .controlling = true, .keys = "yeq",
             .echo = Echo::on_terminal});
        add({.what = "SIGHUP blocked by the board, then SIGHUP",
             .in = Kind::pty, .out = Kind::pty, .controlling = true,
             .blocked = {SIGHUP, SIGTERM}, .keys = "y", .signal_after = SIGHUP,
             .status = 128 + SIGHUP});
        add({.what = "SIGTERM blocked by the board, then SIGTERM",
             .in = Kind::pty, .out = Kind::pty, .controlling = true,
             .blocked = {SIGHUP, SIGTERM}, .keys = "y", .signal_after = SIGTERM,
             .status = 128 + SIGTERM});
        for (int sig : {SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF}) {
            add({.what = std::string("mid-walk SIG") + ::sigabbrev_np(sig),
                 .in = Kind::pty, .out = Kind::pty, .controlling = true, .keys = "yn",
                 .signal_after = sig, .status = 128 + sig});
        }
        add({.what = "SIGUSR1 blocked by the board, then SIGUSR1",
             .in = Kind::pty, .out = Kind::pty, .controlling = true, .blocked = {SIGUSR1},
             .keys = "y", .signal_after = SIGUSR1, .status = 128 + SIGUSR1});
        add({.what = "file-size limit at the player file's size",
             .in = Kind::file, .out = Kind::file, .full_player_file = true, .keys = "yq",
             .echo = Echo::nowhere});
        add({.what = "background process group of the terminal",
             .in = Kind::pty, .out = Kind::pipe, .controlling = true, .background = true,
             .keys = "", .echo = Echo::nowhere});
        add({.what = "non-blocking output pipe, a slow reader",
             .in = Kind::pipe, .out = Kind::pipe, .out_nonblock = true,
             .keys = "y" + std::string(60, '?') + "q", .echo = Echo::nowhere,
             .slow_reader = true});
        add({.what = "four descriptors at most (ulimit -n 4)",
             .in = Kind::pty, .out = Kind::pty, .controlling = true, .open_files = 4,
             .keys = "yeq"});
        add({.what = "four descriptors at most, the pty read-only on standard input",
             .in = Kind::pty_read_only, .out = Kind::pipe, .controlling = true, .open_files = 4,
             .keys = "yeq", .echo = Echo::on_terminal});
        return t;
    }();
    return table;
}

class BoardSetups : public ::testing::TestWithParam<Row> {};

TEST_P(BoardSetups, CallerGetsEveryByteAndTheTerminalIsLeftAsFound)
{
    const Row& row = GetParam();
#if SANITIZED_BUILD
    if (row.open_files > 0)
        GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own (a pipe to probe "
                        "memory), so four are too few under it; the normal build runs this row";
#endif
    // What the game writes for these keys, from a key file to an output file.
    Board reference_board(door_file("Ann"));
    prepare(reference_board, row);
    const std::string reference = run_game(reference_board.dir(), row.keys).out;
    ASSERT_FALSE(reference.empty());

    const bool echo_in_stream = row.echo == Echo::with_output;
    std::vector<std::size_t> cuts;
    const std::string written = with_echo(reference, row.keys, echo_in_stream, cuts);
    // A terminal left cooked adds a CR before each LF on its way.
    auto arrived = [&](const std::string& s) { return row.cooked_output ? lf_to_crlf(s) : s; };
    const std::string expected = arrived(written);
    for (auto& cut : cuts)
        cut = arrived(written.substr(0, cut)).size();

    Board board(door_file("Ann"));
    prepare(board, row);
    BoardRun run(board, row);
    if (row.slow_reader) {
        run.type_all(row.keys);
        run.end_input();
        run.wait_until_output_full();
    } else if (row.in != Kind::file) {
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            ASSERT_TRUE(run.read_until(cuts[i]))
                << "the caller never saw the prompt for key " << i << "; got:\n" << run.received;
            run.type(row.keys[i]);
        }
    }
    if (row.signal_after != 0) {
        ASSERT_TRUE(run.read_until(cuts.back())) << "got:\n" << run.received;
        run.kill(row.signal_after);
    }
    const int status = run.wait_exit();
    if (row.out == Kind::file) {
        run.received = run.file_out();
    } else {
        run.read_until(expected.size(), 3000);
        run.drain();
    }
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(run.received, expected);
    if (row.echo == Echo::on_terminal) {
        EXPECT_EQ(run.terminal, row.keys);
    } else if (run.has_pty() && !is_pty(row.out)) {
        EXPECT_EQ(run.terminal, "") << "the board's console got the caller's keys";
    }
    if (run.has_pty()) {
        EXPECT_TRUE(run.settings_as_before());
    }
    if (row.background) {
        EXPECT_EQ(run.terminal_changes, 0) << "the foreground job's terminal was changed";
    }
    if (const auto kept = run.shared_flag_kept()) {
        EXPECT_TRUE(*kept) << "O_NONBLOCK was cleared on the board's description";
    }
    if (row.full_player_file) {
        EXPECT_EQ(read_file(board.data_file()), ten_records()) << "the player file changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BoardSetups, ::testing::ValuesIn(rows()), [](const auto& info) {
    std::string name;
    for (char c : info.param.what)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
});

TEST(BoardSetup, WhenTheSlowReaderLeavesTheGameGoesOnToTheEnd)
{
    Row row{.what = "reader gone", .in = Kind::pipe, .out = Kind::pipe, .out_nonblock = true,
            .keys = "y" + std::string(60, '?') + "q", .echo = Echo::nowhere};
    Board board(door_file("Ann"));
    BoardRun run(board, row);
    run.type_all(row.keys);
    run.end_input();
    ASSERT_TRUE(run.wait_until_output_full()) << "the game did not wait for its reader";
    run.reader_leaves();
    EXPECT_EQ(run.wait_exit(), 0);
    // It went past the sign-up and stored the caller.
    EXPECT_EQ(read_file(board.data_file()).size(), 2 * 874u);
}

// A board may start the game with a standard descriptor closed.  The
// player file is held locked while the game opens it, so the descriptor
// the game got can be seen: it must never be 0, 1 or 2.
TEST(BoardSetup, ClosedStandardDescriptorsNeverBecomeThePlayerFile)
{
    const std::vector<std::vector<int>> closed = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
    for (const auto& set : closed) {
        std::string what = "closed:";
        for (int fd : set)
            what += " " + std::to_string(fd);
        Board board(door_file("Ann"));
        write_file(board.data_file(), placeholder_record());
        char real[PATH_MAX];
        ASSERT_NE(::realpath(board.data_file().c_str(), real), nullptr);
        const int lock = ::open(real, O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        TempDir io;
        write_file(io / "keys", "yq");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setsid();
            ::dup2(::open((io / "keys").c_str(), O_RDONLY), 0);
            ::dup2(::open("/dev/null", O_WRONLY), 1);
            for (int fd = 3; fd < 1024; ++fd)
                ::close(fd);
            for (int fd : set)
                ::close(fd);
            if (::chdir(board.dir().c_str()) != 0)
                ::_exit(126);
            ::execl(VANTRELLIS_BINARY, VANTRELLIS_BINARY, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Wait until the game has the player file open (it then waits for
        // our lock), and see where.  Before the exec the child still
        // holds our own descriptor of the file.
        const std::string proc = "/proc/" + std::to_string(pid);
        auto link_of = [](const std::string& link) {
            char target[PATH_MAX] = {};
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
        };
        char game[PATH_MAX];
        ASSERT_NE(::realpath(VANTRELLIS_BINARY, game), nullptr);
        int player_fd = -1;
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (player_fd < 0 && Clock::now() < end) {
            if (link_of(proc + "/exe") != game) {
                ::usleep(1000);
                continue;
            }
            for (int fd = 0; fd < 64 && player_fd < 0; ++fd) {
                if (link_of(proc + "/fd/" + std::to_string(fd)) == real)
                    player_fd = fd;
            }
            ::usleep(1000);
        }
        ::flock(lock, LOCK_UN);
        ::close(lock);
        EXPECT_EQ(wait_status(pid), 0) << what;
        EXPECT_GT(player_fd, 2) << what << ": the player file took a standard descriptor";
        // No text went into the player file: the placeholder, and the
        // caller if standard input was there to say yes.
        const std::string file = read_file(board.data_file());
        EXPECT_EQ(file.substr(0, 874), placeholder_record()) << what;
        EXPECT_EQ(file.size(), set[0] == 0 ? 874u : 2 * 874u) << what;
    }
}

// Keys from a regular file are read ahead and need no flush: the output
// still goes out in whole 512-byte blocks, and a walk costs no read or
// write per key.
TEST(BoardSetup, AWalkFromAFileStillWritesWhole512ByteBlocks)
{
    std::string keys = "y";
    for (int i = 0; i < 3000; ++i)
        keys += "NSEWUDnsewud?LRx\r"[i % 17];
    keys += "q";
    Board reference_board(door_file("Ann"));
    const std::string reference = run_game(reference_board.dir(), keys).out;

    Board board(door_file("Ann"));
    TempDir io;
    write_file(io / "keys", keys);
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::dup2(::open((io / "keys").c_str(), O_RDONLY), 0);
        ::dup2(sv[1], 1);
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        if (::chdir(board.dir().c_str()) != 0)
            ::_exit(126);
        ::execl(VANTRELLIS_BINARY, VANTRELLIS_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(sv[1]);
    std::vector<std::size_t> sizes;
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(sv[0], buf, sizeof buf, 0)) > 0) {
        sizes.push_back(static_cast<std::size_t>(n));
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(sv[0]);
    EXPECT_EQ(wait_status(pid), 0);
    EXPECT_EQ(got, reference);
    ASSERT_GT(sizes.size(), 10u);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
        ASSERT_EQ(sizes[i], 512u) << "write " << i << " of " << sizes.size();
}

// This process's count of read and write calls and bytes written; -1s
// when the kernel keeps no such count.
struct IoCount {
    long reads = -1;
    long writes = -1;
    long written = -1;
};

IoCount io_count()
{
    const std::string io = read_file("/proc/self/io");
    auto field = [&](const char* name) {
        const std::size_t at = io.find(name);
        return at == std::string::npos ? -1L : std::atol(io.c_str() + at + std::strlen(name));
    };
    return {field("syscr: "), field("syscw: "), field("wchar: ")};
}

TEST(BoardSetup, AWalkFromAFileCostsNoReadOrWritePerKey)
{
    if (io_count().reads < 0)
        GTEST_SKIP() << "no /proc/self/io here (a kernel without task I/O accounting)";
    TempDir io;
    std::string walk;
    for (int i = 0; i < 200000; ++i)
        walk += "NSEWUDnsewud?LRx\r"[i % 17];
    write_file(io / "keys", walk);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::dup2(::open((io / "keys").c_str(), O_RDONLY), 0);
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        static TerminalConsole con;
        signed char cho = 0;
        const IoCount before = io_count();
        play(con, cho);
        con.finish();
        const IoCount after = io_count();
        const long counts[3] = {after.reads - before.reads, after.writes - before.writes,
                                after.written - before.written};
        const bool sent = ::write(report[1], counts, sizeof counts) == sizeof counts;
        ::_exit(sent ? 0 : 1);
    }
    ::close(report[1]);
    long counts[3] = {};
    const bool got = ::read(report[0], counts, sizeof counts) == sizeof counts;
    ::close(report[0]);
    ASSERT_EQ(wait_status(pid), 0);
    ASSERT_TRUE(got);
    const auto [reads, writes, written] = counts;
    // 64 KiB of keys a read; 512 bytes of output a write (a few more
    // calls are the count's own reading of /proc).
    EXPECT_LE(reads, static_cast<long>(walk.size()) / 65536 + 8) << "reads";
    EXPECT_LE(writes, written / 512 + 2) << "writes for " << written << " bytes";
    EXPECT_GT(written, static_cast<long>(walk.size()));
}

}  // namespace
}  // namespace vantrellis::testing
