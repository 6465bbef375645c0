// The sysop's tool on a board that goes on: its memory whatever the file's
// size, out of memory, other programs holding the file, two tools at once,
// a node storing while the tool asks, and a tool killed at each step of a
// replacement.
#include "support/board.h"
#include "support/held_lock.h"
#include "support/open_files.h"
#include "support/player_records.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef VANTRELLIS_PLAYERS_BINARY
#error "VANTRELLIS_PLAYERS_BINARY names the tool under test"
#endif

namespace vantrellis::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;  // its shadow memory needs all the address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

const std::string P = placeholder_record();

// The tool in `dir` with its address space limited to `kib`.
Finished run_limited(const std::string& dir, long kib, const std::vector<std::string>& args)
{
    Command c;
    c.program = "/bin/sh";
    c.args = {"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"",
              VANTRELLIS_PLAYERS_BINARY};
    c.args.insert(c.args.end(), args.begin(), args.end());
    c.dir = dir;
    return run(c);
}

// `records` callers with names of every length, each once.
std::string many_callers(int records)
{
    std::string file = P;
    file.reserve(static_cast<std::size_t>(records + 1) * 874);
    for (int i = 0; i < records; ++i)
        file += caller_record("Caller " + std::to_string(i) +
                              std::string(static_cast<std::size_t>(i % 60), i % 7 ? 'x' : ' '));
    return file;
}

// The tool's peak resident set in KiB for `args` on a board holding `file`
// (written afresh each time), the least of three: what the kernel maps at
// a fault depends on what is cached.
long tool_peak_kib(const Board& board, const std::string& file, const std::vector<std::string>& args)
{
    long least = -1;
    for (int i = 0; i < 3; ++i) {
        write_file(board.data_file(), file);
        ::unlink((board.data_file() + ".bak").c_str());
        Command probe;
        probe.program = VANTRELLIS_PEAK_RSS;
        probe.args = {board.dir(), "/dev/null", VANTRELLIS_PLAYERS_BINARY};
        probe.args.insert(probe.args.end(), args.begin(), args.end());
        const Finished r = run(probe);
        long kib = -1;
        if (r.status == 0 && std::sscanf(r.out.c_str(), "%ld", &kib) == 1 && (least < 0 || kib < least))
            least = kib;
    }
    return least;
}

TEST(PlayersToolMemory, GrowsByANameHashARecordAtMostWhateverTheCommand)
{
    // The file's bytes are never held: 20,000 records (17 MB) may add their
    // hashes (8 bytes each, twice while sorted), not their bytes.  Each run
    // ends in status 0: a whole file to check and list, a torn one to
    // repair, a caller to remove.
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's quarantine keeps freed memory resident";
    constexpr int records = 20000;
    Board small, big;
    const std::string few = P + caller_record("Caller 0");
    const std::string many = many_callers(records);
    // Beyond the hashes: the new file's write buffer (256 KiB), filled only
    // by a file that large.
    const long allowed = 2 * 8 * records / 1024 + 256 + 512;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check"}, {"list"}, {"repair", "--yes"}, {"remove", "--yes", "Caller 0"}}) {
        const std::string tail = args[0] == "repair" ? "torn" : "";
        const long base = tool_peak_kib(small, few + tail, args);
        const long most = tool_peak_kib(big, many + tail, args);
        ASSERT_GT(base, 0) << args[0];
        ASSERT_GT(most, 0) << args[0];
        EXPECT_LT(most - base, allowed) << args[0] << ": KiB " << base << " then " << most;
    }
}

TEST(PlayersToolMemory, UnderASmallAddressSpaceItWorksOrSaysOutOfMemoryAndChangesNothing)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under ulimit -v";
    // 20,000 records under 32 MiB: holding the file's bytes does not fit.
    Board big;
    const std::string file = many_callers(20000) + "torn";
    write_file(big.data_file(), file);
    const Finished checked = run_limited(big.dir(), 32768, {"check"});
    EXPECT_EQ(checked.status, 1) << checked.err;  // not healthy: the torn tail
    EXPECT_NE(checked.out.find("20001 whole records"), std::string::npos) << checked.out;

    // From the least space the tool starts in, up: every run either
    // repairs, or fails to have memory at some step and says so in one
    // line, status 2, with nothing changed.
    Board board;
    const std::string damaged = P + caller_record("Ann") + "torn";
    int refused = 0;
    bool repaired = false;
    for (long kib = 800; kib <= 16384 && !repaired; kib += 100) {
        if (run_limited(board.dir(), kib, {"--help"}).status != 0)
            continue;  // the program itself does not fit yet
        write_file(board.data_file(), damaged);
        const Finished r = run_limited(board.dir(), kib, {"repair", "--yes"});
        if (r.status == 0) {
            repaired = true;
            EXPECT_EQ(names_read(read_file(board.data_file())), (std::vector<std::string>{"nul", "Ann"}));
            break;
        }
        ++refused;
        EXPECT_EQ(r.status, 2) << kib << " KiB: " << r.err;
        EXPECT_EQ(r.err, "vantrellis-players: out of memory; nothing changed\n") << kib << " KiB";
        EXPECT_EQ(read_file(board.data_file()), damaged) << kib << " KiB";
        EXPECT_FALSE(exists(board.data_file() + ".new")) << kib << " KiB";
        EXPECT_FALSE(exists(board.data_file() + ".bak")) << kib << " KiB";
    }
    EXPECT_TRUE(repaired);
    EXPECT_GT(refused, 0) << "no limit made an allocation fail: the test proves nothing";
}

TEST(PlayersToolLocks, AFileAnotherProgramHoldsSharedIsNotReplacedAndTheToolSaysSo)
{
    // Replacing under a shared lock would go ahead at once; the tool waits
    // as long as a node does for the exclusive one, then gives up.
    if (::access("/usr/bin/flock", X_OK) != 0)
        GTEST_SKIP() << "no flock(1)";
    Board board;
    const std::string file = P + caller_record("Ann") + caller_record("Bob");
    write_file(board.data_file(), file);
    Command holder;
    holder.program = "/usr/bin/flock";
    holder.args = {"-s", board.data_file(), "sleep", "30"};
    Process held(holder);
    // flock(1) holds the lock once it runs its command.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const int fd = ::open(board.data_file().c_str(), O_RDONLY);
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == -1;
        ::close(fd);
        if (locked || std::chrono::steady_clock::now() > give_up)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto start = std::chrono::steady_clock::now();
    const Finished r = run(tool_command(board.dir(), {"remove", "--yes", "Bob"}));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("locked by another program"), std::string::npos) << r.err;
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_EQ(read_file(board.data_file()), file);
    EXPECT_FALSE(exists(board.data_file() + ".bak"));
    EXPECT_FALSE(exists(board.data_file() + ".new"));
}

TEST(PlayersToolLocks, TwoToolsAtOnceNeitherUndoesTheOther)
{
    // Each builds its new file from what it read; the second to take the
    // exclusive lock finds a new file in place and starts over from it.
    for (int round = 0; round < 20; ++round) {
        Board board;
        write_file(board.data_file(), P + caller_record("Ann") + caller_record("Bob") +
                                          caller_record("Cat") + caller_record("Dan"));
        Process first(tool_command(board.dir(), {"remove", "--yes", "--force", "Bob"}));
        Process second(tool_command(board.dir(), {"remove", "--yes", "--force", "Dan"}));
        const Finished a = first.finish();
        const Finished b = second.finish();
        EXPECT_EQ(a.status, 0) << round << ": " << a.err;
        EXPECT_EQ(b.status, 0) << round << ": " << b.err;
        EXPECT_EQ(names_read(read_file(board.data_file())),
                  (std::vector<std::string>{"nul", "Ann", "Cat"}))
            << round;
        EXPECT_FALSE(exists(board.data_file() + ".new")) << round;
    }
}

TEST(PlayersToolLocks, ANodeStoringWhileTheQuestionWaitsLeavesTheFileAsTheNodeLeftIt)
{
    // The answer comes through a FIFO only after a new caller was stored.
    Board board(door_file("Newcomer"));
    const std::string file = P + caller_record("Ann") + caller_record("Bob");
    write_file(board.data_file(), file);
    const std::string answer = board.path("answer");
    ASSERT_EQ(::mkfifo(answer.c_str(), 0600), 0);
    Command sysop;
    sysop.program = "/bin/sh";
    sysop.args = {"-c", "exec \"$0\" remove Bob <answer", VANTRELLIS_PLAYERS_BINARY};
    sysop.dir = board.dir();
    Process asking(sysop);
    const int fifo = ::open(answer.c_str(), O_WRONLY);  // the tool has started
    ASSERT_GE(fifo, 0);
    // Its new file is built before it asks; wait for it whole.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat st {};
    while ((::stat((board.data_file() + ".new").c_str(), &st) != 0 ||
            st.st_size != static_cast<off_t>(2 * 874)) &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(st.st_size, static_cast<off_t>(2 * 874));
    // The tool holds no lock while it asks: the node stores the caller.
    EXPECT_EQ(run_game(board.dir(), "yq").status, 0);
    const std::string stored = read_file(board.data_file());
    ASSERT_EQ(names_read(stored), (std::vector<std::string>{"nul", "Ann", "Bob", "Newcomer"}));
    ASSERT_EQ(::write(fifo, "y\n", 2), 2);
    ::close(fifo);
    const Finished r = asking.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("changed while you answered"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(board.data_file()), stored);
    EXPECT_FALSE(exists(board.data_file() + ".bak"));
    EXPECT_FALSE(exists(board.data_file() + ".new"));
}

// Appends `bytes` as a node does, in one write at the end.
void append(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Waits, at most ten seconds, until `ready` holds.
template <typename Ready>
bool within_ten_seconds(Ready ready)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ready();
}

TEST(PlayersToolLocks, ACallerStoredWhileTheAnsweredToolWaitsForItsLockIsKept)
{
    // The sysop answers while another program holds the lock; a caller is
    // stored under that lock before it goes.  The tool must see the file as
    // it is once it has the lock, not as it was when it opened it.
    Board board;
    const std::string file = P + caller_record("Ann") + caller_record("Bob");
    write_file(board.data_file(), file);
    const std::string answer = board.path("answer");
    ASSERT_EQ(::mkfifo(answer.c_str(), 0600), 0);
    Command sysop;
    sysop.program = "/bin/sh";
    sysop.args = {"-c", "exec \"$0\" remove Bob <answer", VANTRELLIS_PLAYERS_BINARY};
    sysop.dir = board.dir();
    Process asking(sysop);
    const int fifo = ::open(answer.c_str(), O_WRONLY);  // the tool has started
    ASSERT_GE(fifo, 0);
    // Its new file is built, and the player file closed, before it asks.
    ASSERT_TRUE(within_ten_seconds([&] {
        struct stat st {};
        return ::stat((board.data_file() + ".new").c_str(), &st) == 0 &&
               st.st_size == static_cast<off_t>(2 * 874) &&
               !has_open(asking.pid(), board.data_file());
    }));
    auto node = std::make_unique<HeldLock>(board.data_file(), LOCK_EX);
    ASSERT_EQ(::write(fifo, "y\n", 2), 2);
    ::close(fifo);
    ASSERT_TRUE(within_ten_seconds([&] { return has_open(asking.pid(), board.data_file()); }));
    append(board.data_file(), caller_record("Newcomer"));
    node.reset();
    const Finished r = asking.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("changed while you answered"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(board.data_file()), file + caller_record("Newcomer"));
    EXPECT_FALSE(exists(board.data_file() + ".bak"));
}

TEST(PlayersToolLocks, CallersStoredAfterTheToolsReadingAreCarriedIntoTheNewFile)
{
    // strace holds the tool back once its new file is built from what it
    // read: a node stores a caller then, and another while the tool waits
    // for its exclusive lock.  Both must be in the file put in place.
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "no strace";
    Board board(door_file("During"));
    const std::string file = P + caller_record("Ann") + caller_record("Bob");
    write_file(board.data_file(), file);
    const std::string log = board.path("strace.log");
    Command held;
    held.program = "/usr/bin/strace";
    held.args = {"-o", log, "-e", "trace=fsync", "-e", "inject=fsync:delay_exit=1000000:when=1",
                 VANTRELLIS_PLAYERS_BINARY, "remove", "--yes", "Bob"};
    held.dir = board.dir();
    // A sanitizer's leak check cannot run under ptrace and would fail the
    // run at its end.
    held.env = std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e; ++e)
        held.env->emplace_back(*e);
    Process sysop(held);
    if (!within_ten_seconds([&] { return read_file(log).find("fsync(") != std::string::npos; }))
        GTEST_SKIP() << "strace could not hold the tool back here: " << read_file(log);
    EXPECT_EQ(run_game(board.dir(), "yq").status, 0);
    ASSERT_EQ(names_read(read_file(board.data_file())),
              (std::vector<std::string>{"nul", "Ann", "Bob", "During"}));
    auto node = std::make_unique<HeldLock>(board.data_file(), LOCK_EX);
    ASSERT_TRUE(within_ten_seconds([&] {
        const pid_t tool = first_child(sysop.pid());
        return tool > 0 && has_open(tool, board.data_file());
    }));
    append(board.data_file(), caller_record("Waiting"));
    node.reset();
    const Finished r = sysop.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_read(read_file(board.data_file())),
              (std::vector<std::string>{"nul", "Ann", "During", "Waiting"}));
    EXPECT_EQ(read_file(board.data_file() + ".bak"),
              file + caller_record("During") + caller_record("Waiting"));
}

TEST(PlayersToolCrash, KilledAtEachStepOfAReplacementTheNextRunFinishesTheJob)
{
    // strace delivers SIGKILL as the tool enters the system call of each
    // step; then a plain run (no --force where none was given) completes.
    Command probe;
    probe.program = "/usr/bin/strace";
    probe.args = {"-o", "/dev/null", "/bin/true"};
    if (::access(probe.program.c_str(), X_OK) != 0 || run(probe).status != 0)
        GTEST_SKIP() << "no strace, or no ptrace here";
    const std::string old = P + caller_record("Ann") + caller_record("Bob") + caller_record("Cat");
    const struct {
        const char* step;
        const char* calls;   // strace's names of the step's system call
        int which;           // the how-manieth of them
        bool earlier_backup;
    } cases[] = {
        {"before the new file is flushed", "fsync", 1, false},
        {"before the exclusive lock", "flock", 2, false},
        {"before keeping the backup", "linkat", 1, false},
        {"before putting the new file in place", "renameat,renameat2", 1, false},
        {"before flushing the directory (the job is done)", "fsync", 3, false},
        {"before the backup in the making replaces the earlier one", "renameat,renameat2", 1, true},
        {"before the new file replaces the player file, an earlier backup replaced",
         "renameat,renameat2", 2, true},
    };
    for (const auto& c : cases) {
        Board board;
        write_file(board.data_file(), old);
        if (c.earlier_backup)
            write_file(board.data_file() + ".bak", "earlier");
        std::vector<std::string> args{"-o", "/dev/null", "-e", std::string("trace=") + c.calls, "-e",
                                      std::string("inject=") + c.calls + ":signal=SIGKILL:when=" +
                                          std::to_string(c.which),
                                      VANTRELLIS_PLAYERS_BINARY, "remove", "--yes"};
        if (c.earlier_backup)
            args.push_back("--force");
        args.push_back("Bob");
        Command killed;
        killed.program = "/usr/bin/strace";
        killed.args = args;
        killed.dir = board.dir();
        const Finished k = run(killed);
        EXPECT_EQ(k.status, 128 + SIGKILL) << c.step << ": " << k.err;

        // Once the new file is in place the job is done, and a run
        // without --force finds the backup of it in the way.
        std::vector<std::string> again{"remove", "--yes"};
        if (c.earlier_backup)
            again.push_back("--force");
        again.push_back("Bob");
        const bool done = names_read(read_file(board.data_file())).size() == 3;
        const Finished r = run(tool_command(board.dir(), again));
        EXPECT_EQ(r.status, done ? 2 : 0) << c.step << ": " << r.err;
        EXPECT_EQ(names_read(read_file(board.data_file())), (std::vector<std::string>{"nul", "Ann", "Cat"}))
            << c.step;
        EXPECT_EQ(read_file(board.data_file() + ".bak"), old) << c.step;
        EXPECT_FALSE(exists(board.data_file() + ".new")) << c.step;
        EXPECT_FALSE(exists(board.data_file() + ".bak.new")) << c.step;
    }
}

}  // namespace
}  // namespace vantrellis::testing
