// The sysop's tool on a board that goes on: its memory whatever the file's
// size, out of memory, other programs holding the file, two tools at once,
// a node storing while the tool asks, and a tool killed at each step of a
// replacement.
#include "support/board.h"
#include "support/emulator.h"
#include "support/held_lock.h"
#include "support/open_files.h"
#include "support/player_records.h"
#include "support/process.h"
#include "support/sanitized.h"
#include "support/skip.h"
#include "support/strace_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <cstdio>
#include <fstream>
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

// For a sanitized tool under strace: LeakSanitizer does not work under
// ptrace, and says so at the exit.
const char* const no_leak_check = "ASAN_OPTIONS=detect_leaks=0";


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
        for (const std::string& backup : backups_of(board.data_file()))
            ::unlink(backup.c_str());
        Command probe;
        probe.program = VANTRELLIS_PEAK_RSS;
        probe.args = {board.dir(), "/dev/null", VANTRELLIS_PLAYERS_BINARY, "-d", "corvane"};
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
        // Under qemu-user the resident set is the emulator's, whose code
        // cache grows with the code a run takes: the limit is the tool's
        // own, held by the native build.
        if (!under_emulator) {
            EXPECT_LT(most - base, allowed) << args[0] << ": KiB " << base << " then " << most;
        }
    }
}

TEST(PlayersToolMemory, UnderASmallAddressSpaceItWorksOrSaysOutOfMemoryAndChangesNothing)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's shadow memory does not fit under ulimit -v";
    if (under_emulator)
        GTEST_SKIP() << "qemu-user reserves the guest's whole address space at its start, "
                        "which does not fit under ulimit -v";
    // 20,000 records under 32 MiB: holding the file's bytes does not fit.
    Board big;
    const std::string file = many_callers(20000) + "torn";
    write_file(big.data_file(), file);
    const Finished checked = run_limited(big.dir(), 32768, {"-d", "corvane", "check"});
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
        const Finished r = run_limited(board.dir(), kib, {"-d", "corvane", "repair", "--yes"});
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
        EXPECT_TRUE(backups_of(board.data_file()).empty()) << kib << " KiB";
    }
    EXPECT_TRUE(repaired);
    EXPECT_GT(refused, 0) << "no limit made an allocation fail: the test proves nothing";
}

TEST(PlayersToolLocks, AFileAnotherProgramHoldsSharedIsNotReplacedAndTheToolSaysSo)
{
    // Replacing under a shared lock would go ahead at once; the tool waits
    // as long as a node does for the exclusive one, then gives up.
    if (::access("/usr/bin/flock", X_OK) != 0)
        SKIP_FOR_LACK("no flock(1) (util-linux)");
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
    EXPECT_TRUE(backups_of(board.data_file()).empty());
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
        Process first(tool_command(board.dir(), {"remove", "--yes", "Bob"}));
        Process second(tool_command(board.dir(), {"remove", "--yes", "Dan"}));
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



TEST(PlayersToolLocks, AFileReplacedByAnotherProgramMeanwhileIsStartedOverFrom)
{
    // strace stops the tool (SIGSTOP) at every third flock call: after the
    // directory's lock, at each start's look at the file's lock, just
    // before it goes for the exclusive lock to put its new file in place.
    // The test then puts a new file in place, with one more caller, and
    // lets it go on.  Replaced once, the tool starts over from the new
    // file, and that caller stays; replaced at every start, it gives up.
    // strace's log says when the tool is stopped: a look at its state in
    // /proc cannot tell that stop from a passing trace stop on a busy
    // machine.
    SKIP_WITHOUT_STRACE();
    const struct {
        const char* what;
        int replacements;
        int status;
    } cases[] = {{"replaced once", 1, 0}, {"replaced at each of its three starts", 3, 2}};
    for (const auto& c : cases) {
        Board board;
        std::string current = P + caller_record("Ann") + caller_record("Bob") + caller_record("Cat");
        write_file(board.data_file(), current);
        const std::string log = board.path("strace.log");
        const Command traced = stopped_at(tool_command(board.dir(), {"remove", "--yes", "Bob"}), log,
                                          "flock", "3+3", {"-E", no_leak_check});
        Process tracer(traced);
        int replaced = 0;
        int stops = 0;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!tracer.ended() && std::chrono::steady_clock::now() < give_up) {
            const pid_t tool = first_child(tracer.pid());
            if (tool < 0 || stops_in(log) == stops) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            ++stops;
            if (replaced < c.replacements) {
                current += caller_record("New " + std::to_string(replaced++));
                write_file(board.path("corvane/replacing"), current);
                ASSERT_EQ(::rename(board.path("corvane/replacing").c_str(), board.data_file().c_str()), 0);
            }
            ::kill(tool, SIGCONT);
        }
        const Finished r = tracer.finish();
        EXPECT_EQ(replaced, c.replacements) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_FALSE(exists(board.data_file() + ".new")) << c.what;
        if (c.status == 0) {
            EXPECT_EQ(names_read(read_file(board.data_file())),
                      (std::vector<std::string>{"nul", "Ann", "Cat", "New 0"}))
                << c.what;
            const std::vector<std::string> kept = backups_of(board.data_file());
            ASSERT_EQ(kept.size(), 1u) << c.what;
            EXPECT_EQ(read_file(kept[0]), current) << c.what;
        } else {
            EXPECT_EQ(r.err, "vantrellis-players: keeps being replaced; try again: corvane/corvane.dat\n")
                << c.what;
            EXPECT_EQ(read_file(board.data_file()), current) << c.what;
            EXPECT_TRUE(backups_of(board.data_file()).empty()) << c.what;
        }
    }
}

TEST(PlayersToolLocks, AnotherToolStillAtWorkAfterTheWaitIsSaidAndNothingChanges)
{
    // The test holds the directory's lock as another tool would.
    Board board;
    const std::string file = P + caller_record("Ann") + caller_record("Bob");
    write_file(board.data_file(), file);
    const int dir = ::open(board.path("corvane").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    ASSERT_EQ(::flock(dir, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    const Finished r = run_tool(board.dir(), {"remove", "--yes", "Bob"});
    const auto waited = std::chrono::steady_clock::now() - start;
    ::close(dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vantrellis-players: another vantrellis-players is changing the player file; "
                     "try again: corvane/corvane.dat\n");
    EXPECT_EQ(r.out, "");
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_EQ(read_file(board.data_file()), file);
    EXPECT_TRUE(backups_of(board.data_file()).empty());
    EXPECT_FALSE(exists(board.data_file() + ".new"));
}

// Waits, at most ten seconds, until `ready` holds.
template <typename Ready>
bool within_ten_seconds(Ready ready)
{
    return wait_until(ready, 10000);
}

// `remove Bob`, its answer read from the FIFO "answer" in the board's
// directory, which the test opens once the tool has started.
Command removing_bob_answered_through_a_fifo(const Board& board)
{
    EXPECT_EQ(::mkfifo(board.path("answer").c_str(), 0600), 0);
    Command sysop;
    sysop.program = "/bin/sh";
    sysop.args = {"-c", "exec \"$0\" -d corvane remove Bob <answer", VANTRELLIS_PLAYERS_BINARY};
    sysop.dir = board.dir();
    return sysop;
}

// The tool's new file of two records is there whole.
bool new_file_of_two_built(const Board& board)
{
    struct stat st {};
    return ::stat((board.data_file() + ".new").c_str(), &st) == 0 &&
           st.st_size == static_cast<off_t>(2 * 874);
}

TEST(PlayersToolLocks, ANodeStoringWhileTheQuestionWaitsLeavesTheFileAsTheNodeLeftIt)
{
    // The answer comes through a FIFO only after a new caller was stored.
    Board board(door_file("Newcomer"));
    const std::string file = P + caller_record("Ann") + caller_record("Bob");
    write_file(board.data_file(), file);
    Process asking(removing_bob_answered_through_a_fifo(board));
    const int fifo = ::open(board.path("answer").c_str(), O_WRONLY);  // the tool has started
    ASSERT_GE(fifo, 0);
    // Its new file is built before it asks; wait for it whole.
    ASSERT_TRUE(within_ten_seconds([&] { return new_file_of_two_built(board); }));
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
    EXPECT_TRUE(backups_of(board.data_file()).empty());
    EXPECT_FALSE(exists(board.data_file() + ".new"));
}

TEST(PlayersToolLocks, ACallerStoredWhileTheAnsweredToolWaitsForItsLockIsKept)
{
    // The sysop answers while another program holds the lock; a caller is
    // stored under that lock before it goes.  The tool must see the file as
    // it is once it has the lock, not as it was when it opened it.
    Board board;
    const std::string file = P + caller_record("Ann") + caller_record("Bob");
    write_file(board.data_file(), file);
    Process asking(removing_bob_answered_through_a_fifo(board));
    const int fifo = ::open(board.path("answer").c_str(), O_WRONLY);  // the tool has started
    ASSERT_GE(fifo, 0);
    // Its new file is built, and the player file closed, before it asks.
    ASSERT_TRUE(within_ten_seconds([&] {
        return new_file_of_two_built(board) && !has_open(asking.pid(), board.data_file());
    }));
    auto node = std::make_unique<HeldLock>(board.data_file(), LOCK_EX);
    ASSERT_EQ(::write(fifo, "y\n", 2), 2);
    ::close(fifo);
    ASSERT_TRUE(within_ten_seconds([&] { return has_open(asking.pid(), board.data_file()); }));
    append_file(board.data_file(), caller_record("Newcomer"));
    node.reset();
    const Finished r = asking.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("changed while you answered"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(board.data_file()), file + caller_record("Newcomer"));
    EXPECT_TRUE(backups_of(board.data_file()).empty());
}

TEST(PlayersToolLocks, CallersStoredAfterTheToolsReadingAreCarriedIntoTheNewFile)
{
    // strace stops the tool (SIGSTOP) once its new file is built from what
    // it read and flushed: a node stores a caller then, and another while
    // the tool, let go, waits for its exclusive lock.  Both must be in the
    // file put in place.  On a file ending in a Ctrl-Z the first is stored
    // over it, so the carry begins at the last whole record the tool read,
    // not at the size it read.
    SKIP_WITHOUT_STRACE();
    for (const std::string end : {"", "\x1a"}) {
        SCOPED_TRACE(end.empty() ? "the file ends in whole records" : "the file ends in a Ctrl-Z");
        Board board(door_file("During"));
        const std::string file = P + caller_record("Ann") + caller_record("Bob");
        write_file(board.data_file(), file + end);
        const std::string log = board.path("strace.log");
        Command remove;
        remove.program = VANTRELLIS_PLAYERS_BINARY;
        remove.args = {"-d", "corvane", "remove", "--yes", "Bob"};
        remove.dir = board.dir();
        const Command held = stopped_at(remove, log, "fsync", "1", {"-E", no_leak_check});
        Process sysop(held);
        ASSERT_TRUE(within_ten_seconds([&] { return stops_in(log) == 1; })) << read_file(log);
        const pid_t tool = first_child(sysop.pid());
        ASSERT_GT(tool, 0);
        EXPECT_EQ(run_game(board.dir(), "yq").status, 0);
        ASSERT_EQ(read_file(board.data_file()), file + caller_record("During"));
        auto node = std::make_unique<HeldLock>(board.data_file(), LOCK_EX);
        ::kill(tool, SIGCONT);
        ASSERT_TRUE(within_ten_seconds([&] { return has_open(tool, board.data_file()); }));
        append_file(board.data_file(), caller_record("Waiting"));
        node.reset();
        const Finished r = sysop.finish();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(board.data_file()),
                  P + caller_record("Ann") + caller_record("During") + caller_record("Waiting"));
        const std::vector<std::string> kept = backups_of(board.data_file());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(read_file(kept[0]), file + caller_record("During") + caller_record("Waiting"));
    }
}

TEST(PlayersToolLocks, AListingShowsTheRecordsItCountedWhileANodeStoresOverTheEndMark)
{
    // strace stops `list` (SIGSTOP) after the first read of the player file
    // in its first reading: a node then stores its caller over the file's
    // last Ctrl-Z.
    // The rows, read again up to the size first read, are the records
    // counted, and nothing of the caller stored meanwhile.
    SKIP_WITHOUT_STRACE();
    const std::string file = P + caller_record("Ann") + caller_record("Bob") + "\x1a";
    const std::vector<std::string> table{"list"}, tsv{"list", "--tsv"};
    for (const std::vector<std::string>* args : {&table, &tsv}) {
        SCOPED_TRACE(args->back());
        Board board(door_file("During"));
        write_file(board.data_file(), file);
        const Finished before = run_tool(board.dir(), *args);
        ASSERT_EQ(before.status, 0) << before.err;
        const std::string log = board.path("strace.log");
        Command list;
        list.program = VANTRELLIS_PLAYERS_BINARY;
        list.args = {"-d", "corvane"};
        list.args.insert(list.args.end(), args->begin(), args->end());
        list.dir = board.dir();
        const Command held =
            stopped_at(list, log, "pread64", "1", {"-E", no_leak_check, "-P", board.data_file()});
        Process lister(held);
        ASSERT_TRUE(within_ten_seconds([&] { return stops_in(log) == 1; })) << read_file(log);
        const pid_t tool = first_child(lister.pid());
        ASSERT_GT(tool, 0);
        ASSERT_EQ(run_game(board.dir(), "yq").status, 0);
        ASSERT_EQ(names_read(read_file(board.data_file())),
                  (std::vector<std::string>{"nul", "Ann", "Bob", "During"}));
        ::kill(tool, SIGCONT);
        const Finished r = lister.finish();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, before.out);
    }
}

// The tool under strace, killed by SIGKILL as it enters the `which`th of
// the system calls `calls` (strace's names, or "all").
Finished killed_at(const Board& board, const std::string& calls, int which,
                   const std::vector<std::string>& args)
{
    Command killed;
    killed.program = "/usr/bin/strace";
    killed.args = {"-o", "/dev/null", "-E", no_leak_check, "-e", "trace=" + calls, "-e",
                   "inject=" + calls + ":signal=SIGKILL:when=" + std::to_string(which),
                   VANTRELLIS_PLAYERS_BINARY, "-d", "corvane"};
    killed.args.insert(killed.args.end(), args.begin(), args.end());
    killed.dir = board.dir();
    return run(killed);
}

// After a killed run and the plain run that follows it: the job done once,
// the old file kept whole as one backup of its own beside the earlier
// ones, nothing of the tool's left half made.
void expect_job_done_once(const Board& board, const std::string& old,
                          const std::vector<std::string>& earlier, const std::string& step)
{
    const std::string path = board.data_file();
    EXPECT_EQ(names_read(read_file(path)), (std::vector<std::string>{"nul", "Ann", "Cat"})) << step;
    std::vector<std::string> made;
    for (const std::string& name : backups_of(path))
        if (std::find(earlier.begin(), earlier.end(), name) == earlier.end())
            made.push_back(name);
        else
            EXPECT_EQ(read_file(name), "earlier") << step << ": " << name;
    ASSERT_EQ(made.size(), 1u) << step;
    EXPECT_EQ(read_file(made[0]), old) << step;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << step << ": a stopped run's backup is left as a second name";
    EXPECT_FALSE(exists(path + ".new")) << step;
}

TEST(PlayersToolCrash, KilledAtEachStepOfAReplacementTheNextRunFinishesTheJob)
{
    // strace delivers SIGKILL as the tool enters the system call of each
    // step; then a plain run, the same command, completes the job, and an
    // earlier change's backup is never in its way.
    SKIP_WITHOUT_STRACE();
    const std::string old = P + caller_record("Ann") + caller_record("Bob") + caller_record("Cat");
    const struct {
        const char* step;
        const char* calls;   // strace's names of the step's system call
        int which;           // the how-manieth of them
    } cases[] = {
        {"before the new file is flushed", "fsync", 1},
        {"before the exclusive lock", "flock", 3},
        {"before keeping the backup", "linkat", 1},
        {"before putting the new file in place", "renameat,renameat2", 1},
        {"before flushing the directory (the job is done)", "fsync", 3},
    };
    for (const auto& c : cases) {
        Board board;
        write_file(board.data_file(), old);
        const std::vector<std::string> earlier{board.data_file() + ".bak",
                                               board.data_file() + ".20261201-000000.bak"};
        for (const std::string& name : earlier)
            write_file(name, "earlier");
        const Finished k = killed_at(board, c.calls, c.which, {"remove", "--yes", "Bob"});
        EXPECT_EQ(k.status, 128 + SIGKILL) << c.step << ": " << k.err;

        // Once the new file is in place the job is done: the same command
        // finds no Bob.
        const bool done = names_read(read_file(board.data_file())).size() == 3;
        const Finished r = run(tool_command(board.dir(), {"remove", "--yes", "Bob"}));
        EXPECT_EQ(r.status, done ? 1 : 0) << c.step << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.step;
        expect_job_done_once(board, old, earlier, c.step);
    }
}

TEST(PlayersToolCrash, KilledAtAnySystemCallTheNextRunFinishesTheJob)
{
    // Every system call of a removal in turn: a traced run gives their
    // order, and strace counts each call by its name.
    SKIP_WITHOUT_STRACE();
    const std::string old = P + caller_record("Ann") + caller_record("Bob") + caller_record("Cat");
    const std::vector<std::string> args{"remove", "--yes", "Bob"};
    std::vector<std::pair<std::string, int>> calls;  // each call's name, and its how-manieth
    {
        Board board;
        write_file(board.data_file(), old);
        Command traced = tool_command(board.dir(), args);
        traced.args.insert(traced.args.begin(),
                           {"-qq", "-o", board.path("trace"), "-E", no_leak_check, traced.program});
        traced.program = "/usr/bin/strace";
        ASSERT_EQ(run(traced).status, 0);
        std::map<std::string, int> seen;
        std::istringstream trace(read_file(board.path("trace")));
        for (std::string line; std::getline(trace, line);) {
            const std::size_t paren = line.find('(');
            if (paren == std::string::npos || line.starts_with("---") || line.starts_with("+++"))
                continue;
            const std::string name = line.substr(0, paren);
            if (name != "execve")  // strace's start of the tool: not the tool's own call
                calls.emplace_back(name, ++seen[name]);
        }
    }
    ASSERT_GT(calls.size(), 40u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        Board board;
        write_file(board.data_file(), old);
        const std::vector<std::string> earlier{board.data_file() + ".20261201-000000.bak"};
        write_file(earlier[0], "earlier");
        const auto& [name, nth] = calls[i];
        const std::string step = "killed at system call " + std::to_string(i + 1) + ", " + name;
        const Finished k = killed_at(board, name, nth, args);
        // (A sanitizer's start may make a call more or less: a run not
        // killed must have done the job.)
        EXPECT_TRUE(k.status == 128 + SIGKILL || k.status == 0) << step << ": " << k.err;
        const bool done = names_read(read_file(board.data_file())).size() == 3;
        const Finished r = run(tool_command(board.dir(), args));
        EXPECT_EQ(r.status, done ? 1 : 0) << step << ": " << r.err;
        expect_job_done_once(board, old, earlier, step);
        if (::testing::Test::HasFailure())
            break;  // one step's account is enough
    }
}

}  // namespace
}  // namespace vantrellis::testing
