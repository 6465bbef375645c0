// The game started the ways boards and their wrappers start it: standard
// input and output a pseudo-terminal (the controlling terminal or not), a
// socket, pipes or regular files, non-blocking or not, with signals blocked,
// in a background process group, with few descriptors or a file-size
// limit.  Each row is checked against what the caller's side receives,
// byte for byte, and the terminal's settings afterwards.
#include "console/terminal_console.h"
#include "mansion/walk.h"
#include "support/board.h"
#include "support/board_run.h"
#include "support/emulator.h"
#include "support/sanitized.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>


namespace vantrellis::testing {
namespace {

// Where the caller's keys are drawn.
enum class Echo {
    with_output,  // in the caller's stream, right after the prompt that asked
    on_terminal,  // on the pseudo-terminal alone (standard output elsewhere)
    nowhere,
};

struct Row {
    std::string what{};
    Handover how{};
    std::string keys{};        // each typed once the caller has seen the prompt for it
    bool full_player_file = false;  // a file-size limit at the player file's size
    int signal_after = 0;      // sent once the prompt after the last key is seen
    Echo echo = Echo::with_output;
    bool cooked_output = false;  // the terminal still maps LF to CR LF (not made raw)
    bool slow_reader = false;  // keys all typed at once; output read only once the pipe is full
    int status = 0;
};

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

void PrintTo(const Row& r, std::ostream* os) { *os << r.what; }

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = [] {
        std::vector<Row> t;
        auto add = [&](Row r) { t.push_back(std::move(r)); };
        const Kind pty = Kind::pty;
        const Kind socket = Kind::socket;
        const Kind pipe = Kind::pipe;
        add({.what = "pty, the controlling terminal",
             .how = {.in = pty, .out = pty, .controlling = true}, .keys = "yeq"});
        add({.what = "pty, O_NONBLOCK on the description shared with the board",
             .how = {.in = pty, .out = pty, .controlling = true, .in_nonblock = true},
             .keys = "yeq"});
        add({.what = "socket on standard input and output (socket mode)",
             .how = {.in = socket, .out = socket}, .keys = "yeq"});
        add({.what = "socket, O_NONBLOCK",
             .how = {.in = socket, .out = socket, .in_nonblock = true}, .keys = "yeq"});
        add({.what = "pipes (a wrapper)",
             .how = {.in = pipe, .out = pipe}, .keys = "yeq", .echo = Echo::nowhere});
        add({.what = "pipes, the board's own console the controlling terminal",
             .how = {.in = pipe, .out = pipe, .controlling = true}, .keys = "yeq",
             .echo = Echo::nowhere});
        add({.what = "socket, the board's own console the controlling terminal",
             .how = {.in = socket, .out = socket, .controlling = true}, .keys = "yeq"});
        add({.what = "pipe in, output to the controlling terminal",
             .how = {.in = pipe, .out = pty, .controlling = true}, .keys = "yeq",
             .cooked_output = true});
        add({.what = "pipe in, output to a terminal that is not the controlling one",
             .how = {.in = pipe, .out = pty}, .keys = "yeq", .echo = Echo::nowhere,
             .cooked_output = true});
        add({.what = "pty not the controlling terminal (setsid, no TIOCSCTTY)",
             .how = {.in = pty, .out = pty}, .keys = "yeq"});
        add({.what = "pty read-only on standard input, output to a pipe",
             .how = {.in = Kind::pty_read_only, .out = pipe, .controlling = true},
             .keys = "yeq", .echo = Echo::on_terminal});
        for (int sig : {SIGHUP, SIGTERM}) {
            add({.what = std::string("SIG") + ::sigabbrev_np(sig) + " blocked by the board, then sent",
                 .how = {.in = pty, .out = pty, .controlling = true, .blocked = {SIGHUP, SIGTERM}},
                 .keys = "y", .signal_after = sig, .status = 128 + sig});
        }
        for (int sig : {SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF}) {
            add({.what = std::string("mid-walk SIG") + ::sigabbrev_np(sig),
                 .how = {.in = pty, .out = pty, .controlling = true}, .keys = "yn",
                 .signal_after = sig, .status = 128 + sig});
        }
        add({.what = "SIGUSR1 blocked by the board, then sent",
             .how = {.in = pty, .out = pty, .controlling = true, .blocked = {SIGUSR1}},
             .keys = "y", .signal_after = SIGUSR1, .status = 128 + SIGUSR1});
        add({.what = "file-size limit at the player file's size",
             .how = {.file_size_limit = ten_records().size(), .keys_file = "yq"}, .keys = "yq",
             .full_player_file = true, .echo = Echo::nowhere});
        add({.what = "background process group of the terminal",
             .how = {.in = pty, .out = pipe, .controlling = true, .background = true},
             .keys = "", .echo = Echo::nowhere});
        add({.what = "non-blocking output pipe, a slow reader",
             .how = {.in = pipe, .out = pipe, .out_nonblock = true},
             .keys = "y" + std::string(60, '?') + "q", .echo = Echo::nowhere,
             .slow_reader = true});
        add({.what = "four descriptors at most (ulimit -n 4)",
             .how = {.in = pty, .out = pty, .controlling = true, .open_files = 4},
             .keys = "yeq"});
        add({.what = "four descriptors at most, the pty read-only on standard input",
             .how = {.in = Kind::pty_read_only, .out = pipe, .controlling = true, .open_files = 4},
             .keys = "yeq", .echo = Echo::on_terminal});
        return t;
    }();
    return table;
}

class BoardSetups : public ::testing::TestWithParam<Row> {};

TEST_P(BoardSetups, CallerGetsEveryByteAndTheTerminalIsLeftAsFound)
{
    const Row& row = GetParam();
    if (sanitized && row.how.open_files > 0)
        GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own (a pipe to probe "
                        "memory), so four are too few under it; the normal build runs this row";
    // The game echoes keys from a pipe onto standard output only when that is
    // its session's terminal, which it learns from tcgetsid().
    if (under_emulator && !is_pty(row.how.in) && row.how.in != Kind::file && is_pty(row.how.out))
        GTEST_SKIP() << "qemu-user answers an ARM program's tcgetsid() (TIOCGSID) with session "
                        "0, so no terminal is ever its session's there";
    // What the game writes for these keys, from a key file to an output file.
    Board reference_board(door_file("Ann"));
    prepare(reference_board, row);
    const std::string reference = run_game(reference_board.dir(), row.keys).out;
    ASSERT_FALSE(reference.empty());

    const bool echo_in_stream = row.echo == Echo::with_output;
    std::vector<std::size_t> cuts;
    const std::string written = with_echo(reference, row.keys, echo_in_stream, cuts);
    // A terminal left cooked adds a CR before each LF on its way.
    auto arrived = [&](const std::string& s) { return row.cooked_output ? crlf(s) : s; };
    const std::string expected = arrived(written);
    for (auto& cut : cuts)
        cut = arrived(written.substr(0, cut)).size();

    Board board(door_file("Ann"));
    prepare(board, row);
    BoardRun run(board, row.how);
    if (row.slow_reader) {
        run.type_all(row.keys);
        run.end_input();
        run.wait_until_output_full();
    } else if (row.how.in != Kind::file) {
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
    if (row.how.out == Kind::file) {
        run.received = run.file_out();
    } else {
        run.read_until(expected.size(), 3000);
        run.drain();
    }
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(run.received, expected);
    if (row.echo == Echo::on_terminal) {
        EXPECT_EQ(run.terminal, row.keys);
    } else if (run.has_pty() && !is_pty(row.how.out)) {
        EXPECT_EQ(run.terminal, "") << "the board's console got the caller's keys";
    }
    if (run.has_pty()) {
        EXPECT_TRUE(run.settings_as_before());
    }
    if (row.how.background) {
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
    const Handover how{.in = Kind::pipe, .out = Kind::pipe, .out_nonblock = true};
    const std::string keys = "y" + std::string(60, '?') + "q";
    Board board(door_file("Ann"));
    BoardRun run(board, how);
    run.type_all(keys);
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
        // The search takes no lock, so a million records (zero bytes, a
        // sparse file) keep the file open long enough to be seen; with
        // standard input there to say yes, the store then waits for ours.
        Board board(door_file("Ann"));
        write_file(board.data_file(), placeholder_record());
        constexpr off_t zero_records = 1'000'000;
        ASSERT_EQ(::truncate(board.data_file().c_str(), (1 + zero_records) * 874), 0);
        char real[PATH_MAX];
        ASSERT_NE(::realpath(board.data_file().c_str(), real), nullptr);
        const int lock = ::open(real, O_RDWR | O_CLOEXEC);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        Command started = game_command(board.dir(), "yq");
        started.out_path = "/dev/null";
        started.close_others = true;
        started.closed = set;
        Process node(started);
        const pid_t pid = node.pid();
        // Wait until the game has the player file open (searching it, or
        // waiting for our lock), and see where.  Before the exec the child
        // still holds our own descriptor of the file.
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
            if (program_of(pid) != game) {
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
        EXPECT_EQ(node.finish().status, 0) << what;
        EXPECT_GT(player_fd, 2) << what << ": the player file took a standard descriptor";
        // No text went into the player file: the placeholder, the zero
        // records, and the caller if standard input was there to say yes.
        const int fd = ::open(board.data_file().c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        const bool stored = set[0] != 0;
        EXPECT_EQ(st.st_size, (1 + zero_records + (stored ? 1 : 0)) * 874) << what;
        std::string first(874, '\0'), last(874, '\0');
        EXPECT_EQ(::pread(fd, first.data(), 874, 0), 874);
        EXPECT_EQ(::pread(fd, last.data(), 874, st.st_size - 874), 874);
        ::close(fd);
        EXPECT_EQ(first, placeholder_record()) << what;
        EXPECT_EQ(std::string(last.c_str()), stored ? "Ann" : "") << what;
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
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
    Command started = game_command(board.dir(), keys);
    started.out_fd = sv[1];
    started.close_others = true;
    Process game(started);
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
    EXPECT_EQ(game.finish().status, 0);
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
    Command walk_alone;
    walk_alone.own_session = true;
    walk_alone.in_path = io / "keys";
    walk_alone.out_path = "/dev/null";
    walk_alone.share_err = true;
    walk_alone.body = [&] {
        static TerminalConsole con;
        signed char cho = 0;
        const IoCount before = io_count();
        play(con, cho);
        con.finish();
        const IoCount after = io_count();
        const long counts[3] = {after.reads - before.reads, after.writes - before.writes,
                                after.written - before.written};
        const bool sent = ::write(report[1], counts, sizeof counts) == sizeof counts;
        return sent ? 0 : 1;
    };
    Process child(walk_alone);
    ::close(report[1]);
    long counts[3] = {};
    const bool got = ::read(report[0], counts, sizeof counts) == sizeof counts;
    ::close(report[0]);
    ASSERT_EQ(child.finish().status, 0);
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
