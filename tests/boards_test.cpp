// Each board's way of running a door, from its own source: its terminal,
// its command line, its working directory, its drop files as it writes
// them, and its hang-up.  One row per board; every row is two calls: a new
// caller who walks and is cut off, then the same caller welcomed back.
// The boards that hand a door the caller's socket by number have rows of
// their own: a telnet client's view of the call against the standard-I/O
// run of the same keys.
#include "support/board.h"
#include "support/door_dir.h"
#include "support/emulator.h"
#include "support/open_files.h"
#include "support/pty_session.h"
#include "support/telnet_client.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <linux/sockios.h>  // SIOCOUTQ
#include <netinet/in.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace vantrellis::testing {
namespace {

using Clock = std::chrono::steady_clock;

enum class Start {
    words,       // the command line split on spaces, no shell
    bash_line,   // /bin/bash -c "command line"
    sh_line,     // /bin/sh -c "command line" (system())
    arguments,   // a program and an argument array
};

enum class HangUp {
    signals,     // SIGHUP; 5 s on, SIGTERM; 5 s on, SIGKILL
    sighup_once, // SIGHUP, nothing after it
    close_pty,   // the board closes its side of the terminal
};

struct DropFile {
    const char* fixture;  // in tests/drop-files
    const char* name;     // as the board names it
};

struct BoardRow {
    const char* board;
    // Where the board writes drop files, under the board's root; in order.
    const char* node_dir;
    std::vector<DropFile> drops;
    Start start;
    // The command as the sysop sets it up; {door} the door directory,
    // {root} the board's, {node} the node directory, {drop} the drop
    // file's path, {script} the shipped wrapper under share/.
    const char* command;
    std::vector<std::string> arguments;  // for Start::arguments
    const char* script;                  // share/ wrapper, or ""
    const char* working_dir;             // {door} or {root}
    unsigned short rows, cols;
    bool wwiv_control_chars;  // WWIV's pty: intr ^D, eof ^W, start ^C, stop ^\.
    bool stderr_to_log;       // standard error into the board's log
    bool removes_drop_file;   // deletes the drop file after the door
    HangUp hang_up;
    const char* name;  // the caller as greeted
    bool cleared;      // the screen cleared before the banner
    // Settings the sysop changes in the shipped wrapper: from, to.
    std::pair<const char*, const char*> script_setting{"", ""};
};

const std::string clear = "\033[2J";

// The caller's socket as a board in socket mode hands it over: its number.
constexpr int caller_socket = 7;
const std::string prompt = "Would you like to play?\r\n";

// The shipped install-xtrn.ini's command line.
std::string synchronet_cmd()
{
    const std::string ini = read_file(std::string(VANTRELLIS_SOURCE_DIR) + "/share/install-xtrn.ini");
    const std::size_t at = ini.find("\ncmd = ");
    const std::size_t start = at + 7;
    return ini.substr(start, ini.find('\n', start) - start);
}

const std::vector<BoardRow>& rows()
{
    static const std::vector<BoardRow> table = {
        {"Synchronet", "node1",
         {{"synchronet-DOOR32.SYS", "DOOR32.SYS"}, {"synchronet-CHAIN.TXT", "CHAIN.TXT"}},
         Start::words, "", {}, "", "{door}", 24, 80, false, true, false, HangUp::signals,
         "ZED KAPPA", true},
        {"WWIV 5", "e/2/temp",
         {{"wwiv-chain.txt", "chain.txt"}, {"wwiv-door32.sys", "door32.sys"},
          {"wwiv-door.sys", "door.sys"}, {"magicka-dorinfo1.def", "dorinfo1.def"}},
         Start::bash_line, "{door}/vantrellis-door {drop}", {}, "", "{root}", 25, 80, true, false,
         false, HangUp::close_pty, "WREN", true},
        {"ENiGMA½", "drop/node3", {{"enigma-door32.sys", "door32.sys"}}, Start::arguments,
         "{door}/vantrellis-door", {"{node}"}, "", "{door}", 24, 80, false, false, true,
         HangUp::sighup_once, "pell", true},
        {"Magicka", "node4",
         {{"magicka-door32.sys", "door32.sys"}, {"magicka-door.sys", "door.sys"},
          {"magicka-dorinfo1.def", "dorinfo1.def"}},
         Start::arguments, "{script}", {"4", "7"}, "vantrellis-magicka", "{root}", 24, 80, false,
         false, false, HangUp::close_pty, "quin", true},
        // Mystic 1.10's D3 command; how it starts and ends a door is not
        // read from its source.
        {"Mystic", "temp5", {{"mystic-door32.sys", "door32.sys"}}, Start::words,
         "{door}/vantrellis-door {node}/", {}, "", "{root}", 24, 80, false, false, false,
         HangUp::close_pty, "Oda", false},
        // Talisman: the menu script of the guide; the drop file's kind is a guess.
        {"Talisman", "temp/6", {{"talisman-DORINFO1.DEF", "DORINFO1.DEF"}}, Start::arguments,
         "{script}", {"6"}, "vantrellis-talisman", "{root}", 24, 80, false, false, false,
         HangUp::close_pty, "Ines Harrowgate", true},
    };
    return table;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to)
{
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

std::vector<std::string> split_spaces(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start)
            words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// One board installation: its root with the node directory, the door
// directory, and the board's own log.
class Installation {
public:
    explicit Installation(const BoardRow& row) : row_(row)
    {
        // Boards that split the command line on spaces need paths without any.
        root_ = tmp_ / "bbs";
        door_ = tmp_ / "doors/vantrellis";
        ::mkdir(root_.c_str(), 0755);
        ::mkdir((tmp_ / "doors").c_str(), 0755);
        make_door_dir(door_);
        node_ = root_ + "/" + row.node_dir;
        std::string dir = root_;
        for (const std::string& part : split_on(row.node_dir, '/')) {
            dir += "/" + part;
            ::mkdir(dir.c_str(), 0755);
        }
        if (*row.script) {
            std::string text = read_file(std::string(VANTRELLIS_SOURCE_DIR) + "/share/" + row.script);
            text = replace_all(text, "/path/to/vantrellis", door_);
            text = replace_all(text, "/path/to/magicka", root_);
            text = replace_all(text, "/path/to/talisman", root_);
            if (*row.script_setting.first)
                text = replace_all(text, row.script_setting.first, row.script_setting.second);
            write_file(root_ + "/" + row.script, text);
            ::chmod((root_ + "/" + row.script).c_str(), 0755);
        }
    }

    // The board writes the drop files for this call; a file of the same
    // name from an earlier call is replaced.
    void write_drop_files() const { write_drop_files(row_.name); }
    // The same with the caller's name written as `name`.
    void write_drop_files(const std::string& name) const
    {
        for (const DropFile& d : row_.drops)
            write_file(node_ + "/" + d.name, replace_all(drop_fixture(d.fixture), row_.name, name));
    }
    void remove_drop_files() const
    {
        for (const DropFile& d : row_.drops)
            ::unlink((node_ + "/" + d.name).c_str());
    }

    std::string expand(const std::string& s) const
    {
        std::string out = replace_all(s, "{door}", door_);
        out = replace_all(out, "{root}", root_);
        out = replace_all(out, "{node}", node_);
        out = replace_all(out, "{drop}", node_ + "/" + row_.drops.front().name);
        out = replace_all(out, "%H", std::to_string(caller_socket));
        return replace_all(out, "{script}", root_ + "/" + row_.script);
    }

    // The program and its arguments as the board hands them to exec.
    std::vector<std::string> argv() const
    {
        switch (row_.start) {
        case Start::words: {
            std::string line = *row_.command ? row_.command : synchronet_cmd();
            line = replace_all(line, "%f", node_ + "/" + row_.drops.back().name);
            line = replace_all(line, "%H", std::to_string(caller_socket));
            return split_spaces(expand(line));
        }
        case Start::bash_line:
            return {"/bin/bash", "-c", expand(row_.command)};
        case Start::sh_line:
            return {"/bin/sh", "-c", expand(row_.command)};
        case Start::arguments: {
            std::vector<std::string> v{expand(row_.command)};
            for (const auto& a : row_.arguments)
                v.push_back(expand(a));
            return v;
        }
        }
        return {};
    }

    std::string working_dir() const { return expand(row_.working_dir); }
    std::string log() const { return tmp_ / "board.log"; }
    std::string player_file() const { return door_ + "/corvane/corvane.dat"; }

    std::string game() const { return door_ + "/vantrellis"; }
    std::string launcher() const { return door_ + "/vantrellis-door"; }

    // Whether any process runs this door's copy of the game.
    bool game_running() const { return !game_proc().empty(); }
    // The /proc directory of a process running it, or "".
    std::string game_proc() const
    {
        const std::string game = this->game();
        std::error_code error;
        for (const auto& e : std::filesystem::directory_iterator("/proc", error)) {
            const std::string pid = e.path().filename();
            if (std::isdigit(static_cast<unsigned char>(pid[0])) && program_of(std::stoi(pid)) == game)
                return e.path();
        }
        return "";
    }

private:
    static std::vector<std::string> split_on(const std::string& s, char c)
    {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t at; (at = s.find(c, start)) != std::string::npos; start = at + 1)
            parts.push_back(s.substr(start, at - start));
        parts.push_back(s.substr(start));
        return parts;
    }

    const BoardRow& row_;
    TempDir tmp_;
    std::string root_, door_, node_;
};

// The door on the board's terminal, from the board's side.
class Call {
public:
    Call(const BoardRow& row, const Installation& inst)
        : row_(row), terminal_(winsize{row.rows, row.cols, 0, 0})
    {
        if (row.wwiv_control_chars) {
            termios t{};
            ::tcgetattr(terminal_.slave(), &t);
            t.c_cc[VINTR] = 0x04;
            t.c_cc[VEOF] = 0x17;
            t.c_cc[VSTART] = 0x03;
            t.c_cc[VSTOP] = 0x1c;
            ::tcsetattr(terminal_.slave(), TCSANOW, &t);
        }
        const std::vector<std::string> argv = inst.argv();
        Command door;
        door.program = argv[0];
        door.args.assign(argv.begin() + 1, argv.end());
        door.dir = inst.working_dir();
        door.env = {"PATH=/usr/bin:/bin", "TERM=ansi-bbs", "PWD=" + door.dir};
        door.search_path = true;  // a bare program name is looked up on PATH, as exec does
        door.controlling_tty = door.in_fd = door.out_fd = terminal_.slave();
        if (row.stderr_to_log)
            door.err_path = inst.log();
        else
            door.err_fd = terminal_.slave();
        door_.emplace(door);
        terminal_.close_slave();  // the board keeps the master alone
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Reads until `text` has arrived since the last keys typed.
    bool read_until(const std::string& text, int ms = 10000)
    {
        return pty::read_until(terminal_.master(), screen, text, ms, typed_at_);
    }
    void type(const std::string& keys)
    {
        typed_at_ = screen.size();
        pty::type(terminal_.master(), keys);
    }

    // Hangs up as the board does; true when the door is gone within a
    // second of the hang-up.  The board's later steps still follow.
    // `game_gone` tells whether the game itself has ended too.
    template <class GameGone>
    bool hang_up_and_gone(GameGone game_gone)
    {
        switch (row_.hang_up) {
        case HangUp::signals:
        case HangUp::sighup_once:
            door_->signal(SIGHUP);
            break;
        case HangUp::close_pty:
            terminal_.close_master();
            break;
        }
        const auto by = Clock::now() + std::chrono::milliseconds(1000);
        bool gone = wait_for_end(1000);
        while (gone && !game_gone() && Clock::now() < by)
            ::usleep(2000);
        gone = gone && game_gone();
        if (!gone && row_.hang_up == HangUp::signals) {
            if (!wait_for_end(4000))
                door_->signal(SIGTERM);
            if (!wait_for_end(5000))
                door_->signal(SIGKILL);
        }
        return gone;
    }

    // The program the board's own child runs now.
    std::string program() const { return program_of(door_->pid()); }

    // Waits for the door to end by itself; its exit status (128 + signal),
    // or -1 when it does not end within `ms`.
    int end_status(int ms) { return door_->exit_within(ms); }

    std::string screen;

private:
    bool wait_for_end(int ms) { return door_->wait_for(ms); }

    const BoardRow& row_;
    pty::Terminal terminal_;  // outlives the door: it is killed first
    std::optional<Process> door_;
    std::size_t typed_at_ = 0;
};

// A call in socket mode: the caller's TCP connection to the board, whose
// end the board hands to the door by number, the door's standard input
// and output /dev/null, its standard error the board's log.  The board
// keeps its own copy of the socket, as boards do.  `stdio` makes the
// reference run instead: the same socket as the door's standard input and
// output, no number given.
class SocketCall {
public:
    SocketCall(const Installation& inst, const std::vector<std::string>& args, bool stdio)
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            throw std::runtime_error("no listener");
        caller_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(caller_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            throw std::runtime_error("no connection");
        board_ = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        null_ = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        Command door;
        door.program = args[0];
        door.args.assign(args.begin() + 1, args.end());
        door.dir = inst.working_dir();
        door.env = {"PATH=/usr/bin:/bin"};
        door.own_session = true;
        door.in_fd = door.out_fd = stdio ? board_ : null_;
        door.err_path = inst.log();
        if (!stdio)
            door.handed = {{board_, caller_socket}};
        door.close_others = true;
        door_.emplace(door);
    }
    ~SocketCall()
    {
        // The whole session: a shell line may run the game as its child.
        door_->signal_group(SIGKILL);
        door_.reset();
        for (int fd : {caller_, board_, null_})
            if (fd >= 0)
                ::close(fd);
    }
    SocketCall(const SocketCall&) = delete;
    SocketCall& operator=(const SocketCall&) = delete;

    void send(const std::string& bytes)
    {
        EXPECT_EQ(::write(caller_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Every byte sent so far has reached the door's end of the connection
    // and been read from it: the next write comes to a read of its own.
    // Reached: the caller's end holds none unacknowledged (asked of the
    // caller's end, as an emulator passes on no more of TCP_INFO than an int).
    bool all_read() const
    {
        int unacknowledged = -1;
        int unread = -1;
        return ::ioctl(caller_, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0 &&
               ::ioctl(board_, FIONREAD, &unread) == 0 && unread == 0;
    }
    // Reads until `enough` says so of what arrived; false after `ms`.
    template <class Enough>
    bool read_until(Enough enough, int ms = 10000)
    {
        const auto by = Clock::now() + std::chrono::milliseconds(ms);
        while (!enough(received)) {
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(by - Clock::now()).count());
            pollfd p{caller_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0)
                return false;
            char buf[4096];
            const ssize_t n = ::read(caller_, buf, sizeof buf);
            if (n <= 0)
                return false;
            received.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    void hang_up()
    {
        ::close(caller_);
        caller_ = -1;
    }
    // The door's status, or -1 if it still runs after `ms`.
    int end_status(int ms)
    {
        door_->wait_for(ms);
        const std::optional<int> status = door_->waited();
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }
    bool ended(int ms) { return end_status(ms) != -1 || door_->waited().has_value(); }

    std::string received;

private:
    int caller_ = -1;
    int board_ = -1;
    int null_ = -1;
    std::optional<Process> door_;
};

struct SocketRow {
    BoardRow board;
    // The socket is the caller's telnet connection; otherwise the board's
    // own pass-through, which has taken telnet out already.
    bool telnet;
    const char* drop;  // what the launcher is given, as in the row's command
};

const std::vector<SocketRow>& socket_rows()
{
    static const std::vector<SocketRow> table = {
        {{"WWIV 5, DOOR32 (Socket)", "e/2/temp",
          {{"wwiv-chain.txt", "chain.txt"}, {"wwiv-door32.sys", "door32.sys"},
           {"wwiv-door.sys", "door.sys"}, {"magicka-dorinfo1.def", "dorinfo1.def"}},
          Start::bash_line, "{door}/vantrellis-door --socket %H {drop}", {}, "", "{root}", 25, 80,
          false, false, false, HangUp::signals, "WREN", true},
         true, "{drop}"},
        {{"Magicka, stdio = false", "node4",
          {{"magicka-door32.sys", "door32.sys"}, {"magicka-door.sys", "door.sys"},
           {"magicka-dorinfo1.def", "dorinfo1.def"}},
          Start::sh_line, "{script} 4 %H", {}, "vantrellis-magicka", "{root}", 24, 80, false, false,
          false, HangUp::signals, "quin", true, {"stdio=true", "stdio=false"}},
         true, "{node}"},
        {{"Synchronet, Socket", "node1",
          {{"synchronet-DOOR32.SYS", "DOOR32.SYS"}, {"synchronet-CHAIN.TXT", "CHAIN.TXT"}},
          Start::words, "{door}/vantrellis-door --raw-socket %H %f", {}, "", "{door}", 24, 80, false,
          true, false, HangUp::signals, "ZED KAPPA", true},
         false, "{node}/CHAIN.TXT"},
    };
    return table;
}

const std::string socket_prompts[] = {"Would you like to play?\r\n", "Command?  "};

std::size_t prompts_in(const std::string& shown)
{
    std::size_t count = 0;
    for (const auto& p : socket_prompts)
        for (std::size_t at = shown.find(p); at != std::string::npos; at = shown.find(p, at + 1))
            ++count;
    return count;
}

// Each key typed once its prompt has arrived, as the caller sees the
// stream; then the prompt after the last one.  Each key is the writes that
// carry it: over telnet with the client's commands among them.
::testing::AssertionResult converse(SocketCall& call, const std::vector<std::vector<std::string>>& keys,
                                    bool telnet)
{
    auto shown = [telnet](const std::string& s) { return telnet ? as_telnet_client_reads(s) : s; };
    for (std::size_t i = 0; i <= keys.size(); ++i) {
        if (!call.read_until([&](const std::string& s) { return prompts_in(shown(s)) > i; }))
            return ::testing::AssertionFailure() << "no prompt for key " << i << "; got:\n"
                                                 << ::testing::PrintToString(shown(call.received));
        if (i == keys.size())
            break;
        for (const std::string& w : keys[i]) {
            call.send(w);
            if (!wait_until([&] { return call.all_read(); }, 10000))
                return ::testing::AssertionFailure() << "key " << i << " was never all read";
        }
    }
    return ::testing::AssertionSuccess();
}

// Enter, a 255, a key that does nothing, two moves: as a plain stream and
// as a telnet client sends them, its commands among them, some cut in two.
const std::string iac = "\xff";
const std::vector<std::string> plain_keys = {"y", "\r", "\xff", "e", "\r", "\x03", "n"};
const std::vector<std::vector<std::string>> telnet_keys = {
    {iac + "\xfb\x18" + iac + "\xfb\x1f" + iac + "\xfa\x1f" + std::string("\0P\0\x18", 4) + iac +
         "\xf0" + iac + "\xfd\x03",
     "y"},
    {std::string("\r\0", 2)},
    {iac, iac},
    {iac + "\xfa\x18" + std::string("\0ANSI", 5) + iac, "\xf0" "e"},
    {"\r", "\n"},
    {iac + "\xf1\x03"},
    {iac, "\xfd", "\x01n"},
};

class SocketBoards : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SocketBoards, TheCallerSeesWhatStandardIoGivesAndAHangUpEndsTheGame)
{
    const SocketRow& row = socket_rows()[GetParam()];
    const BoardRow& b = row.board;
    // A 255 in the name: the greeting sends it as telnet wants it.
    const std::string name = std::string(b.name) + "\xff";

    // The same keys with the launcher on standard input and output.
    std::string reference;
    {
        Installation inst(b);
        inst.write_drop_files(name);
        SocketCall call(inst, {inst.launcher(), inst.expand(row.drop)}, true);
        std::vector<std::vector<std::string>> keys;
        for (const auto& k : plain_keys)
            keys.push_back({k});
        ASSERT_TRUE(converse(call, keys, false));
        call.read_until([](const std::string&) { return false; }, 200);
        reference = call.received;
        call.hang_up();
        EXPECT_TRUE(call.ended(1000));
    }
    ASSERT_NE(reference.find("Welcome, " + name + "."), std::string::npos) << reference;

    Installation inst(b);
    inst.write_drop_files(name);
    std::vector<std::vector<std::string>> keys = telnet_keys;
    if (!row.telnet) {
        keys.clear();
        for (const auto& k : plain_keys)
            keys.push_back({k});
    }
    {
        SocketCall call(inst, inst.argv(), false);
        ASSERT_TRUE(converse(call, keys, row.telnet)) << read_file(inst.log());
        call.read_until([](const std::string&) { return false; }, 200);
        EXPECT_EQ(row.telnet ? as_telnet_client_reads(call.received) : call.received, reference);
        if (row.telnet) {
            // Telnet's rule on the wire: every CR is followed by LF or NUL.
            for (std::size_t at = call.received.find('\r'); at != std::string::npos;
                 at = call.received.find('\r', at + 1))
                ASSERT_TRUE(at + 1 < call.received.size() &&
                            (call.received[at + 1] == '\n' || call.received[at + 1] == '\0'))
                    << "a lone CR at " << at;
        }

        // The game itself holds the socket as its standard input and
        // output, not under the board's number, and knows it speaks telnet.
        const std::string proc = inst.game_proc();
        ASSERT_NE(proc, "");
        for (const char* fd : {"/fd/0", "/fd/1"})
            EXPECT_TRUE(std::filesystem::read_symlink(proc + fd).string().starts_with("socket:")) << fd;
        EXPECT_FALSE(exists(proc + "/fd/" + std::to_string(caller_socket)));
        const std::string cmdline = read_file(proc + "/cmdline");
        EXPECT_EQ(cmdline.find("--telnet") != std::string::npos, row.telnet) << cmdline;

        const auto hung_up = Clock::now();
        call.hang_up();
        EXPECT_TRUE(call.ended(1000));
        while (inst.game_running() && Clock::now() < hung_up + std::chrono::seconds(1))
            ::usleep(2000);
        EXPECT_FALSE(inst.game_running()) << "the game outlived the caller by a second";
    }
    const std::string stored = read_file(inst.player_file());
    ASSERT_EQ(stored.size(), 2 * 874u);
    EXPECT_EQ(std::string(stored.c_str() + 874), name);

    inst.write_drop_files(name);
    {
        SocketCall call(inst, inst.argv(), false);
        ASSERT_TRUE(converse(call, {}, row.telnet));
        const std::string shown = row.telnet ? as_telnet_client_reads(call.received) : call.received;
        EXPECT_NE(shown.find("Welcome back, " + name + ".\r\n"), std::string::npos) << shown;
        call.send(row.telnet ? iac + "\xfb\x01" + "n" : "n");
        EXPECT_TRUE(call.read_until([](const std::string& s) { return s.find("Too bad. C-ya!") != std::string::npos; }));
        EXPECT_EQ(call.end_status(5000), 0);
    }
    EXPECT_EQ(read_file(inst.player_file()), stored);
    EXPECT_EQ(read_file(inst.log()), "");
}

INSTANTIATE_TEST_SUITE_P(EachBoard, SocketBoards, ::testing::Range<std::size_t>(0, socket_rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string name;
                             for (const char c : std::string(socket_rows()[info.param].board.board))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

// The rooms of the walk, each key and the room it leads to.
const std::pair<const char*, const char*> walk[] = {
    {"e", "You are in the ballroom\r\n"},
    {"n", "You are outside on the patio.\r\n"},
    {"s", "You are in the ballroom\r\n"},
    {"w", "You are in the Entrance Hall\r\n"},
};

class Boards : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Boards, TheDoorGreetsWalksEndsAtTheHangUpAndRemembers)
{
    const BoardRow& row = rows()[GetParam()];
    {
        Installation inst(row);
        const std::string name = row.name;

        inst.write_drop_files(name);
        {
            Call call(row, inst);
            ASSERT_TRUE(call.read_until(prompt)) << call.screen << read_file(inst.log());
            EXPECT_EQ(call.screen.starts_with(clear), row.cleared) << call.screen.substr(0, 20);
            call.type("y");
            ASSERT_TRUE(call.read_until("Welcome, " + name + ".\r\n")) << call.screen;
            // The board's signals go to the pid it started: the game's own.
            EXPECT_EQ(call.program(), inst.game());
            ASSERT_TRUE(call.read_until("Entrance Hall\r\nCommand?  "));
            for (const auto& [key, room] : walk) {
                call.type(key);
                ASSERT_TRUE(call.read_until(std::string(room) + "Command?  ")) << key;
            }
            EXPECT_TRUE(call.hang_up_and_gone([&] { return !inst.game_running(); }));
        }
        const std::string stored = read_file(inst.player_file());
        ASSERT_EQ(stored.size(), 2 * 874u);
        EXPECT_EQ(std::string(stored.c_str() + 874), name);
        if (row.removes_drop_file)
            inst.remove_drop_files();

        inst.write_drop_files(name);
        {
            Call call(row, inst);
            ASSERT_TRUE(call.read_until(prompt)) << call.screen;
            EXPECT_TRUE(call.screen.find("Welcome back, " + name + ".\r\n") != std::string::npos)
                << call.screen;
            call.type("n");
            EXPECT_TRUE(call.read_until("Too bad. C-ya!"));
            EXPECT_EQ(call.end_status(5000), 0);
        }
        EXPECT_EQ(read_file(inst.player_file()), stored);
        EXPECT_EQ(read_file(inst.log()), "");
    }
}

// The installer reads startup_dir relative to ctrl/, so none is given, and
// without the Standard-I/O bit the door's input and output are /dev/null.
TEST(SynchronetInstaller, StartsInTheDoorsOwnDirectoryOnTheNodesTerminal)
{
    const std::string ini = read_file(std::string(VANTRELLIS_SOURCE_DIR) + "/share/install-xtrn.ini");
    std::string settings;
    for (std::size_t start = 0; start < ini.size();) {
        const std::size_t end = std::min(ini.find('\n', start), ini.size());
        const std::string line = ini.substr(start, end - start);
        start = end + 1;
        EXPECT_FALSE(line.starts_with("startup_dir")) << line;
        if (line.starts_with("settings"))
            settings = line;
    }
    for (const char* bit : {"XTRN_NATIVE", "XTRN_MULTIUSER", "XTRN_IO_INTS"})
        EXPECT_NE(settings.find(bit), std::string::npos) << bit;
}

std::string row_name(const ::testing::TestParamInfo<std::size_t>& info)
{
    std::string name;
    for (const char c : std::string(rows()[info.param].board))
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            name += c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(EachBoard, Boards, ::testing::Range<std::size_t>(0, rows().size()), row_name);

}  // namespace
}  // namespace vantrellis::testing
