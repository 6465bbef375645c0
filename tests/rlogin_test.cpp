// The door server: vantrellis-door --rlogin as inetd and systemd start it,
// a calling board's rlogin connection on loopback TCP as its standard
// input and output.
#include "support/open_files.h"
#include "support/player_records.h"
#include "support/pty_session.h"
#include "support/rlogin_caller.h"
#include "support/skip.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrellis::testing {
namespace {

using Clock = std::chrono::steady_clock;
const std::string prompt = "Would you like to play?\r\n";
const std::string command = "Command?  ";

// A door server's data root with boards admitted, beside a directory of
// the server's that no caller may reach.
struct DoorServer {
    explicit DoorServer(const std::vector<std::string>& boards = {"BRD"})
    {
        ::mkdir(root().c_str(), 0755);
        ::mkdir((dir / "elsewhere").c_str(), 0755);
        for (const std::string& b : boards)
            ::mkdir((root() + "/" + b).c_str(), 0755);
    }
    std::string root() const { return dir / "root"; }
    std::string player_file(const std::string& board) const
    {
        return root() + "/" + board + "/corvane.dat";
    }
    TempDir dir;
};

std::size_t lines_in(const std::string& log)
{
    std::size_t n = 0;
    for (const char c : log)
        n += c == '\n' ? 1 : 0;
    return n;
}

TEST(Rlogin, AHandshakeCutIntoBytesThenKeysSentWithItPlaysAndStoresTheCaller)
{
    DoorServer server;
    InetdLauncher door({"--rlogin", server.root()});
    RloginCaller& board = door.caller();
    const std::string hs = rlogin_handshake("zed", "[BRD]Zed Kappa");
    for (std::size_t i = 0; i + 1 < hs.size(); ++i) {
        board.send(hs.substr(i, 1));
        ::usleep(2000);
    }
    // The last NUL and the caller's first key in one write: the key is the game's.
    board.send(hs.substr(hs.size() - 1) + "y");
    ASSERT_TRUE(board.read_until(command)) << board.received << door.log();
    EXPECT_EQ(board.received[0], '\0');
    EXPECT_NE(board.received.find("\033[2J"), std::string::npos);
    EXPECT_NE(board.received.find("Welcome, Zed Kappa.\r\n"), std::string::npos);
    board.send("eq");
    ASSERT_TRUE(board.read_to_end());
    board.hang_up();
    EXPECT_NE(board.received.find("You are in the ballroom"), std::string::npos) << board.received;
    EXPECT_EQ(door.end_status(5000), 0);
    EXPECT_EQ(names_read(read_file(server.player_file("BRD"))),
              (std::vector<std::string>{"nul", "Zed Kappa"}));
    EXPECT_EQ(door.log(), "");
    EXPECT_TRUE(exists(server.root() + "/BRD/node1/vantrellis-run/chain.txt"));
}

TEST(Rlogin, QWithMoreUnreadInputThanTheKeysBufferHoldsEndsCleanly)
{
    // 100,000 bytes behind the Q, far more than the game reads ahead: the
    // door's close must read them all away first, or the caller's end
    // gets a reset, perhaps only after the end of file.  The caller stays
    // until the door has gone, so that a reset sent at its close shows.
    DoorServer server;
    InetdLauncher door({"--rlogin", server.root()});
    RloginCaller& board = door.caller();
    board.send(rlogin_handshake("zed", "[BRD]Zed Kappa") + "y");
    ASSERT_TRUE(board.read_until(command)) << board.received << door.log();
    board.send("q" + std::string(100000, 'x'));
    ASSERT_TRUE(board.read_to_end(10000));
    EXPECT_EQ(door.end_status(10000), 0);
    EXPECT_FALSE(board.reset()) << "the door's close sent a reset";
    EXPECT_TRUE(board.received.ends_with(command + "q")) << board.received;
    EXPECT_EQ(names_read(read_file(server.player_file("BRD"))),
              (std::vector<std::string>{"nul", "Zed Kappa"}));
}

TEST(Rlogin, NamesKeepEveryByteAsADropFileGivesThem)
{
    DoorServer server;
    // Bytes above 127, control bytes, a percent sign; a CR would end it.
    const std::string name = "Z%s\x01\x1b\x7f\x80\xa0\xe9\xff" "d";
    InetdLauncher door({"--rlogin", server.root()});
    door.caller().send(rlogin_handshake("z", "[BRD]" + name) + "y");
    ASSERT_TRUE(door.caller().read_until(command)) << door.log();
    EXPECT_NE(door.caller().received.find("Welcome, " + name + ".\r\n"), std::string::npos);
    door.caller().send("q");
    ASSERT_TRUE(door.caller().read_to_end());
    door.caller().hang_up();
    EXPECT_EQ(door.end_status(5000), 0);
    EXPECT_EQ(names_read(read_file(server.player_file("BRD"))), (std::vector<std::string>{"nul", name}));
}

struct TurnedAway {
    const char* what;
    std::string sent;
    bool hang_up;        // the caller goes once it has sent that
    const char* logged;  // in the one line of the log
    const char* told;    // the caller's message, or nothing
};

// Each way a connection is turned away: one line in the log, the short
// message (not for a caller who has gone), the connection closed, status
// 1, nothing made anywhere, and no path a remote side names is reached.
TEST(Rlogin, EachBadLoginIsOneLogLineAShortMessageAndNothingMade)
{
    const std::string f128(128, 'c');
    const char* login = "Your board's rlogin login is not one this door server takes.";
    const char* board = "This door server does not serve your board.";
    const TurnedAway cases[] = {
        {"a silent connection", "", false, "no whole handshake within 1 s", "No rlogin login arrived in time."},
        {"half a handshake, then silence", std::string("\0zed\0[BRD]Ze", 12), false,
         "no whole handshake within 1 s", "No rlogin login arrived in time."},
        {"a hang-up during the handshake", std::string("\0zed\0[BRD]Ze", 12), true,
         "hung up during the handshake", nullptr},
        {"a board not admitted", rlogin_handshake("zed", "[XYZ]Zed"), false,
         "a board not admitted here: [XYZ]", board},
        {"a tag that climbs out", rlogin_handshake("zed", "[../elsewhere]Zed"), false, "not a plain word", login},
        {"a tag that is a path", rlogin_handshake("zed", "[/tmp]Zed"), false, "not a plain word", login},
        {"a tag that is the root", rlogin_handshake("zed", "[.]Zed"), false, "not a plain word", login},
        {"a tag that is the root's parent", rlogin_handshake("zed", "[..]Zed"), false, "not a plain word", login},
        {"Synchronet's default login, no tag", rlogin_handshake("zed", "Zed Kappa", "ANSI/38400"), false,
         "no [TAG] before the caller's name", login},
        {"a client field past its limit", std::string(1, '\0') + f128, false, "longer than 127 bytes", login},
        {"a terminal field past its limit", rlogin_handshake("zed", "[BRD]Zed", f128), false,
         "longer than 127 bytes", login},
        {"an empty client field", rlogin_handshake("", "[BRD]Zed"), false, "an empty handshake field", login},
        {"no name after the tag", rlogin_handshake("zed", "[BRD]"), false, "no caller name", login},
        {"a telnet client", "\xff\xfb\x18\xff\xfb\x1f", false, "not an rlogin handshake", login},
    };
    for (const TurnedAway& c : cases) {
        DoorServer server;
        const auto before = snapshot(server.dir.path());
        const auto start = Clock::now();
        InetdLauncher door({"--rlogin", server.root(), "1"});
        if (!c.sent.empty())
            door.caller().send(c.sent);
        if (c.hang_up)
            door.caller().hang_up();
        else
            EXPECT_TRUE(door.caller().read_to_end(5000)) << c.what;
        // As a client does at the end: then the door's close need not wait.
        door.caller().hang_up();
        EXPECT_EQ(door.end_status(5000), 1) << c.what;
        const bool waits = std::string(c.logged).find("within") != std::string::npos;
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(waits ? 1500 : 500)) << c.what;
        const std::string log = door.log();
        EXPECT_EQ(lines_in(log), 1u) << c.what << ": " << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
        EXPECT_NE(log.find("rlogin from 127.0.0.1 port "), std::string::npos) << log;
        if (c.told) {
            EXPECT_EQ(door.caller().received, std::string(1, '\0') + "\r\n" + c.told + "\r\n") << c.what;
            EXPECT_FALSE(door.caller().reset()) << c.what;
        }
        EXPECT_EQ(snapshot(server.dir.path()), before) << c.what;
    }
}

// Under inetd standard error is the connection too: the log goes to
// syslog, and the caller gets only the message.
TEST(Rlogin, WithStandardErrorOnTheConnectionTheCallerSeesNoLogLine)
{
    DoorServer server;
    InetdLauncher door({"--rlogin", server.root()}, true);
    door.caller().send(rlogin_handshake("zed", "[XYZ]Zed"));
    ASSERT_TRUE(door.caller().read_to_end(5000));
    door.caller().hang_up();
    EXPECT_EQ(door.caller().received,
              std::string(1, '\0') + "\r\nThis door server does not serve your board.\r\n");
    EXPECT_EQ(door.end_status(5000), 1);
}

TEST(Rlogin, AWrongCommandLineIsOneLineAndStatusOne)
{
    DoorServer server;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--rlogin"}, {"--rlogin", ""}, {"--rlogin", server.root(), "0"},
          {"--rlogin", server.root(), "61"}, {"--rlogin", server.root(), "5s"},
          {"--rlogin", server.root(), "5", "x"}}) {
        InetdLauncher door(args);
        EXPECT_EQ(door.end_status(5000), 1) << args.size();
        EXPECT_EQ(lines_in(door.log()), 1u) << door.log();
    }
}

// The door server as systemd runs it (Accept=yes, one launcher per
// connection, the connection as standard input and output).
class SocketActivated {
public:
    explicit SocketActivated(const std::string& root) : port_(free_port())
    {
        Command activator;
        activator.program = "/usr/bin/systemd-socket-activate";
        activator.args = {"--accept", "--inetd", "-l", "127.0.0.1:" + std::to_string(port_),
                          VANTRELLIS_LAUNCHER, "--rlogin", root};
        activator.own_session = true;
        activator.err_path = io_ / "log";
        activator_.emplace(activator);
    }
    ~SocketActivated() { activator_->signal_group(SIGKILL); }
    SocketActivated(const SocketActivated&) = delete;
    SocketActivated& operator=(const SocketActivated&) = delete;

    int call() const { return RloginCaller::connect_to(port_); }
    // The games it runs now: its children, by now the game itself.
    std::vector<pid_t> games() const
    {
        std::vector<pid_t> found;
        for (const pid_t child : children(activator_->pid())) {
            const std::string stat = read_file("/proc/" + std::to_string(child) + "/stat");
            const std::size_t paren = stat.rfind(')');
            if (stat.find("(vantrellis)") != std::string::npos && paren + 2 < stat.size() &&
                stat[paren + 2] != 'Z')
                found.push_back(child);
        }
        return found;
    }
    std::string log() const { return read_file(io_ / "log"); }

private:
    TempDir io_;
    int port_;
    std::optional<Process> activator_;
};

TEST(RloginServer, ThroughSystemdSocketActivateTwoBoardsOneAliasCleanEndsAndAHangUp)
{
    if (::access("/usr/bin/systemd-socket-activate", X_OK) != 0)
        SKIP_FOR_LACK("no systemd-socket-activate (Debian's systemd package; scripts/ensure-tools test installs it)");
    DoorServer server({"AAA", "BBB"});
    SocketActivated activated(server.root());

    // The same alias from two boards, and a second caller of one of them,
    // all at once, on boards that have no player file yet.
    RloginCaller a1(activated.call());
    RloginCaller b1(activated.call());
    RloginCaller a2(activated.call());
    a1.send(rlogin_handshake("zed", "[AAA]Zed Kappa"));
    b1.send(rlogin_handshake("zed", "[BBB]Zed Kappa"));
    a2.send(rlogin_handshake("ann", "[AAA]Ann"));
    for (RloginCaller* c : {&a1, &b1, &a2})
        ASSERT_TRUE(c->read_until(prompt)) << c->received << activated.log();
    for (RloginCaller* c : {&a1, &b1, &a2})
        c->send("y");
    for (RloginCaller* c : {&a1, &b1, &a2})
        ASSERT_TRUE(c->read_until(command));
    EXPECT_EQ(activated.games().size(), 3u);
    EXPECT_TRUE(exists(server.root() + "/AAA/node2/vantrellis-run/chain.txt"));

    // Q with more keys behind it, unread when the game ends: a clean end,
    // every byte of the game's output before it.
    a1.send("q" + std::string(3000, 'x'));
    ASSERT_TRUE(a1.read_to_end(5000));
    EXPECT_FALSE(a1.reset()) << "the game's close sent a reset";
    EXPECT_EQ(a1.received.substr(a1.received.size() - command.size() - 1), command + "q");

    // A hang-up mid-walk ends that game at once.
    const std::size_t running = activated.games().size();
    b1.hang_up();
    EXPECT_TRUE(wait_until([&] { return activated.games().size() < running; }, 1000))
        << "the game outlived the caller by a second";
    a2.send("q");
    ASSERT_TRUE(a2.read_to_end(5000));

    // The two callers of AAA in the order their games stored them.
    std::vector<std::string> aaa = names_read(read_file(server.player_file("AAA")));
    std::sort(aaa.begin(), aaa.end());
    EXPECT_EQ(aaa, (std::vector<std::string>{"Ann", "Zed Kappa", "nul"}));
    EXPECT_EQ(names_read(read_file(server.player_file("BBB"))),
              (std::vector<std::string>{"nul", "Zed Kappa"}));

    // Welcome back on the next call, in that board's file only.
    RloginCaller again(activated.call());
    again.send(rlogin_handshake("zed", "[BBB]Zed Kappa") + "n");
    ASSERT_TRUE(again.read_to_end(5000));
    EXPECT_NE(again.received.find("Welcome back, Zed Kappa.\r\n"), std::string::npos);
    EXPECT_FALSE(again.reset());
}

}  // namespace
}  // namespace vantrellis::testing
