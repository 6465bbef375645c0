// The game on a pseudo-terminal, as a caller's terminal sees it.
#include "support/board.h"
#include "support/emulator.h"
#include "support/held_lock.h"
#include "support/open_files.h"
#include "support/pty_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace vantrellis::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The game running on a fresh pseudo-terminal in cooked mode, as boards
// start a native door.
class PtyRun {
public:
    explicit PtyRun(const std::string& dir, const std::string& stdout_path = "")
    {
        Command game;
        game.program = VANTRELLIS_BINARY;
        game.dir = dir;
        game.controlling_tty = game.in_fd = game.err_fd = terminal_.slave();
        if (stdout_path.empty())
            game.out_fd = terminal_.slave();
        else
            game.out_path = stdout_path;
        // Our own hold on the terminal stays, to read its settings at any time.
        ::tcgetattr(terminal_.slave(), &before_);
        game_.emplace(game);
    }

    void type(const std::string& keys) { pty::type(terminal_.master(), keys); }

    // Reads what the terminal received until `text` has arrived.
    bool read_until(const std::string& text, int ms = 5000)
    {
        return pty::read_until(terminal_.master(), screen, text, ms);
    }

    // Waits for the game to end; its status, 128 + signal, or -1 on time-out.
    int wait_exit(int ms) { return game_->exit_within(ms); }

    bool settings_as_before() const { return pty::settings_as(terminal_.slave(), before_); }
    bool raw_now() const
    {
        termios now{};
        ::tcgetattr(terminal_.slave(), &now);
        return !(now.c_lflag & (ICANON | ECHO | ISIG)) && !(now.c_oflag & OPOST) &&
               !(now.c_iflag & ICRNL);
    }
    // Keys typed before the game has made the terminal raw would be echoed
    // by the terminal itself, as on any terminal.
    bool wait_raw(int ms = 5000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!raw_now()) {
            if (Clock::now() > end)
                return false;
            ::usleep(1000);
        }
        return true;
    }
    // Reads whatever else arrives within `ms`.
    void drain(int ms = 200)
    {
        pollfd p{terminal_.master(), POLLIN, 0};
        char buf[4096];
        while (::poll(&p, 1, ms) > 0) {
            const ssize_t n = ::read(terminal_.master(), buf, sizeof buf);
            if (n <= 0)
                return;
            screen.append(buf, static_cast<std::size_t>(n));
        }
    }
    void kill(int sig) { game_->signal(sig); }
    // In a write to the terminal or a read of it, its standard output and
    // input.
    bool waiting_on_the_terminal() const
    {
        return in_call_on(game_->pid(), SYS_write, 1) || in_call_on(game_->pid(), SYS_read, 0);
    }
    // A terminal that has stopped taking output, as a slow line does: the
    // game's next write waits until it is started again.
    void stop_output(bool stop) { ::tcflow(terminal_.slave(), stop ? TCOOFF : TCOON); }
    void hang_up() { terminal_.close_master(); }

    std::string screen;

private:
    pty::Terminal terminal_;  // outlives the game: it is killed first
    std::optional<Process> game_;
    termios before_{};
};

const std::string prompt = "Would you like to play?\r\n";
const std::string command = "Command?  ";

TEST(Pty, NoLockOnThePlayerFileIsHeldWhileTheCallersTerminalIsWrittenTo)
{
    if (under_emulator)
        GTEST_SKIP() << "under qemu-user, /proc/PID/syscall shows the host's numbers for the "
                        "calls the emulator makes, not this build's SYS_read and SYS_write";
    Board board(door_file("Ann"));
    const std::string path = board.data_file();
    write_file(path, placeholder_record() + placeholder_record("Ann"));
    auto writer = std::make_unique<HeldLock>(path, LOCK_EX);
    PtyRun run(board.dir());
    // The text before the search is out while another node still appends.
    EXPECT_TRUE(run.read_until("Loading data file.\r\n\r\n", 2000)) << run.screen;
    run.stop_output(true);
    writer.reset();
    // The search runs, then the game greets the caller and waits, for the
    // stopped terminal or for the caller's key: the file must be free for
    // other nodes by then.
    EXPECT_TRUE(wait_until([&] { return run.waiting_on_the_terminal(); }, 10000))
        << "the game never came to greet the caller";
    bool free = false;
    const auto end = Clock::now() + std::chrono::milliseconds(3000);
    while (!free && Clock::now() < end) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (!free)
            ::usleep(10000);
    }
    EXPECT_TRUE(free);
    run.stop_output(false);
    EXPECT_TRUE(run.read_until("Welcome back, Ann.\r\nYou are a new prospect.\r\n" + prompt))
        << run.screen;
    run.type("n");
    EXPECT_EQ(run.wait_exit(5000), 0);
}

TEST(Pty, TheTerminalGetsExactlyTheOutputWithEachEchoWhereItIsRead)
{
    Board board(door_file("Ann"));
    PtyRun run(board.dir());
    ASSERT_TRUE(run.read_until(prompt));
    EXPECT_TRUE(run.raw_now());
    run.type("y");
    ASSERT_TRUE(run.read_until(command));
    // Enter is key 13: no command, the room again; Ctrl-C is key 3, no
    // signal; Escape is drawn, not obeyed.
    run.type("\r");
    ASSERT_TRUE(run.read_until("\r\r\n\r\nYou are in the Entrance Hall\r\n" + command));
    run.type("\x03");
    ASSERT_TRUE(run.read_until("^C\r\n\r\nYou are in the Entrance Hall\r\n" + command));
    run.type("\x1b[2J");
    ASSERT_TRUE(run.read_until("^[\r\n\r\nYou are in the Entrance Hall\r\n" + command + "[\r\n"));
    run.type("e");
    ASSERT_TRUE(run.read_until("e\r\n\r\nYou are in the ballroom\r\n" + command));
    run.type("q");
    EXPECT_EQ(run.wait_exit(2000), 0);
    EXPECT_TRUE(run.settings_as_before());
    run.drain();

    // Every LF went out as one CR LF: no bare LF, no doubled CR but where
    // the echoed Enter stands.
    const std::string& s = run.screen;
    EXPECT_TRUE(s.starts_with(banner()));
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n') {
            ASSERT_TRUE(i > 0 && s[i - 1] == '\r') << i;
        }
    }
    EXPECT_EQ(s.find("\r\r"), s.find(command) + command.size());
    EXPECT_TRUE(s.ends_with("ballroom\r\n" + command + "q"));
}

TEST(Pty, EchoGoesToTheTerminalNeverIntoARedirectedStandardOutput)
{
    Board board(door_file("Ann"));
    TempDir io;
    PtyRun run(board.dir(), io / "out");
    ASSERT_TRUE(run.wait_raw());
    run.type("yeq");
    EXPECT_EQ(run.wait_exit(3000), 0);
    run.drain();
    EXPECT_EQ(run.screen, "yeq");
    const std::string out = read_file(io / "out");
    EXPECT_TRUE(out.starts_with(banner()));
    EXPECT_EQ(out.find("yeq"), std::string::npos);
    EXPECT_TRUE(out.ends_with("You are in the ballroom\r\nCommand?  "));
    EXPECT_TRUE(run.settings_as_before());
}

TEST(Pty, HangUpSignalsRestoreTheTerminalAndEndAtOnce)
{
    for (int sig : {SIGHUP, SIGTERM}) {
        Board board(door_file("Ann"));
        PtyRun run(board.dir());
        ASSERT_TRUE(run.read_until(prompt));
        run.type("yn");
        ASSERT_TRUE(run.read_until("staircase.\r\n" + command));
        ASSERT_TRUE(run.raw_now());
        run.kill(sig);
        EXPECT_EQ(run.wait_exit(1000), 128 + sig) << sig;
        EXPECT_TRUE(run.settings_as_before()) << sig;
    }
}

// Closing the terminal is both the end of input and a hang-up signal; the
// game is gone at once either way.  (A hung-up terminal has no settings
// left to compare.)
TEST(Pty, ClosedTerminalEndsTheGameAtOnce)
{
    Board board(door_file("Ann"));
    PtyRun run(board.dir());
    ASSERT_TRUE(run.read_until(prompt));
    run.type("y");
    ASSERT_TRUE(run.read_until(command));
    run.hang_up();
    const int status = run.wait_exit(1000);
    EXPECT_TRUE(status == 0 || status == 128 + SIGHUP) << status;
}

}  // namespace
}  // namespace vantrellis::testing
