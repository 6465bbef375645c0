// What callers and sysops see when things go wrong: hang-ups, closed and
// full outputs, odd files where the game's files should be, huge files,
// many nodes at once, a full disk.
#include "store/append.h"
#include "support/board.h"
#include "support/emulator.h"
#include "support/held_lock.h"
#include "support/open_files.h"
#include "support/player_records.h"
#include "support/sanitized.h"
#include "support/skip.h"
#include "support/small_tmpfs.h"
#include "support/strace_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vantrellis::testing {
namespace {


TEST(Faults, InputEndingAtAnyPromptEndsTheRunThereWithStatusZero)
{
    const struct {
        const char* what;
        std::string keys;
        std::string shown_last;  // the run's output ends with this prompt
        bool stored;
    } cases[] = {
        {"sign-up", "", "Would you like to play?\r\n", false},
        {"command", "y", "Command?  ", true},
        {"door choice", "ywnnS", "Which door? (L or R)  ", true},
    };
    for (const auto& c : cases) {
        for (Input kind : {Input::file, Input::pipe}) {
            Board board(door_file("Ann"));
            Command game = game_command(board.dir(), c.keys);
            game.input_kind = kind;
            const Finished r = run(game);
            EXPECT_EQ(r.status, 0) << c.what;
            EXPECT_TRUE(r.out.ends_with(c.shown_last)) << c.what;
            // The only record stored is the one for agreeing to play.
            EXPECT_EQ(read_file(board.data_file()).size(), c.stored ? 2 * 874u : 874u) << c.what;
        }
    }
}

TEST(Faults, ClosedBrokenOrFullOutputDoesNotStopTheGame)
{
    // The game must read every key and end at the end of input, status 0;
    // storing the caller after the sign-up shows it went on past the
    // failed writes.
    const std::string keys = "y" + std::string(20000, 'e') + "w";
    for (const char* kind : {"closed", "broken pipe", "/dev/full"}) {
        Board board(door_file("Ann"));
        Command game = game_command(board.dir(), keys);
        game.input_kind = Input::pipe;  // the writer sees every key taken
        const LostOutput lost(game, kind);
        const Finished r = run(game);
        EXPECT_EQ(r.status, 0) << kind;
        EXPECT_EQ(read_file(board.data_file()).size(), 2 * 874u) << kind;
    }
}

TEST(Faults, OddEntriesWhereTheGameFilesShouldBe)
{
    {  // "chain.txt" a directory: not readable, so no door file.
        Board board("");
        ::mkdir(board.path("chain.txt").c_str(), 0755);
        const Finished r = run_game(board.dir(), "n");
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.starts_with("\r\nData file not found\r\n\r\n"));
        EXPECT_TRUE(exists(board.path("chain.txt/")));
    }
    {  // "corvane.dat" a directory: cannot be opened, and is not created.
        Board board(door_file("Ann"));
        ::mkdir(board.data_file().c_str(), 0755);
        write_file(board.path("corvane/corvane.dat/keep"), "x");
        const Finished r = run_game(board.dir(), "yq");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Initializing data file.\r\n\r\n"), std::string::npos);
        EXPECT_EQ(read_file(board.path("corvane/corvane.dat/keep")), "x");
    }
    {  // "corvane" a plain file: nothing created, the file untouched.
        Board board(door_file("Ann"), false);
        write_file(board.path("corvane"), "not a directory");
        const Finished r = run_game(board.dir(), "yq");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Initializing data file.\r\n\r\n"), std::string::npos);
        EXPECT_EQ(read_file(board.path("corvane")), "not a directory");
    }
    {  // no "corvane" at all: nothing created, the run goes on.
        Board board(door_file("Ann"), false);
        const Finished r = run_game(board.dir(), "yq");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Welcome, Ann."), std::string::npos);
        EXPECT_FALSE(exists(board.path("corvane")));
    }
    {  // junk door files of every kind still give a whole run.
        const std::string junk[] = {
            "", std::string(5000, '\r'), std::string(5000, '\n'), std::string(3000, '\0'),
            std::string(2000, '\x1a'), bytes("\xff\xfe\r\n\x01\x02\r\r\n\n"),
            std::string(1500, 'x'),
        };
        for (const auto& door : junk) {
            Board board("x");
            write_file(board.path("chain.txt"), door);
            const Finished r = run_game(board.dir(), "yq");
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(r.out.ends_with("Command?  "));
        }
    }
}

TEST(Faults, APlayerFileThatIsNoRegularFileIsNamedSoByTheGameAndTheTool)
{
    // Each kind of entry the game cannot keep callers in is left as it is
    // and named, in the game's log line and in the tool's refusal: none is
    // taken for another.  The open follows a symbolic link, so a link to
    // /dev/null is a device.
    const std::string not_regular = "not a regular file";
    const std::string at_start_up = "cannot open or create it: " + not_regular;
    const struct {
        const char* what;
        void (*make)(const std::string& path);
        mode_t kind;
        std::string why;
        std::string tool_why;
        std::string store_why;
    } cases[] = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         S_IFIFO, at_start_up, not_regular, not_regular},
        {"a socket",
         [](const std::string& path) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un at{};
             at.sun_family = AF_UNIX;
             ASSERT_LT(path.size(), sizeof at.sun_path);
             path.copy(at.sun_path, path.size());
             ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
             ::close(fd);
         },
         S_IFSOCK, at_start_up, not_regular, not_regular},
        {"a link to /dev/null",
         [](const std::string& path) { ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0); },
         S_IFCHR, at_start_up, not_regular, not_regular},
        {"a directory", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); },
         S_IFDIR, "cannot open or create it: Is a directory", "a directory, not a player file",
         "cannot open it for writing: Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Board board(door_file("Ann"));
        c.make(board.data_file());
        Command game = game_command(board.dir(), "yq");
        game.share_err = false;
        const Finished r = run(game);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Initializing data file.\r\n\r\n"), std::string::npos);
        EXPECT_TRUE(r.out.ends_with("Command?  "));
        EXPECT_EQ(r.err, "vantrellis: corvane/corvane.dat: a new caller was not stored: " + c.why +
                             "\n");
        const Finished tool = run_tool(board.dir(), {"-d", "corvane", "list"});
        EXPECT_EQ(tool.status, 2);
        EXPECT_EQ(tool.err, "vantrellis-players: " + c.tool_why + ": corvane/corvane.dat\n");
        // One put there after a node's search is named when it stores (a
        // directory as a directory is refused for writing).
        Failure why;
        EXPECT_FALSE(append_new_caller(board.data_file().c_str(), SearchResult{}, person{}, &why));
        EXPECT_EQ(why.said(), c.store_why);
        struct stat st;
        ASSERT_EQ(::stat(board.data_file().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
    }
}

TEST(Faults, HugeFilesKeepPeakMemorySmall)
{
    TempDir io;
    write_file(io / "keys", "yq");
    // The binary's pages that the kernel maps at a fault depend on what is
    // cached, so the first run after a build is warmed away and each figure
    // is the least of three.
    auto least_rss = [&](const std::string& dir) {
        long least = -1;
        for (int i = 0; i < 3; ++i) {
            const long kib = run_peak_rss_kib(dir, io / "keys");
            if (kib > 0 && (least < 0 || kib < least))
                least = kib;
        }
        return least;
    };
    Board warm(door_file("Ann"));
    run_peak_rss_kib(warm.dir(), io / "keys");
    // Both boards hold a player file, so that both runs search and store:
    // the same code runs, and only the file's size differs.
    Board small(door_file("Ann"));
    write_file(small.data_file(), placeholder_record());
    const long base = least_rss(small.dir());
    ASSERT_GT(base, 0);

    Board huge(door_file("Ann") + std::string(10 << 20, 'z'));
    std::string file = placeholder_record();
    std::string hundred_mb;
    hundred_mb.reserve(100u << 20);
    while (hundred_mb.size() < (100u << 20))
        hundred_mb += file;
    write_file(huge.data_file(), hundred_mb);
    const std::size_t huge_size = hundred_mb.size();
    hundred_mb.clear();
    hundred_mb.shrink_to_fit();
    const long big = least_rss(huge.dir());
    ASSERT_GT(big, 0);
    // The absolute figure depends on the machine: bench/run.sh reports it.
    // Under qemu-user the resident set is the emulator's, whose code cache
    // grows with the code a run takes, and under AddressSanitizer its shadow
    // of each page touched and its quarantine are in it: the limit is the
    // game's own (the normal build's runs grow by 128 KiB, the read block).
    if (!under_emulator && !sanitized) {
        EXPECT_LT(big - base, 256) << "KiB: " << base << " then " << big;
    }
    // The big file was searched to its end and the caller stored after it,
    // once: the later runs found the record there.
    struct stat st;
    ASSERT_EQ(::stat(huge.data_file().c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::size_t>(st.st_size), huge_size + 874);
    const int fd = ::open(huge.data_file().c_str(), O_RDONLY | O_CLOEXEC);
    std::string last(874, '\0');
    EXPECT_EQ(::pread(fd, last.data(), 874, st.st_size - 874), 874);
    ::close(fd);
    EXPECT_EQ(std::string(last.c_str()), "Ann");
}

TEST(Faults, ManyNodesStartingOnABoardWithNoDataFileYet)
{
    TempDir shared;
    ::mkdir((shared / "corvane").c_str(), 0777);
    for (int status : run_nodes_at_once(shared / "corvane", 32, "Node ", "yq"))
        EXPECT_EQ(status, 0);

    const std::string file = read_file(shared / "corvane/corvane.dat");
    ASSERT_EQ(file.size() % 874, 0u) << "a torn record";
    int placeholders = 0;
    std::map<std::string, int> callers;
    for (std::size_t at = 0; at < file.size(); at += 874) {
        const std::string name(file.data() + at);
        if (name == "nul")
            ++placeholders;
        else
            ++callers[name];
    }
    EXPECT_EQ(placeholders, 1);
    EXPECT_EQ(callers.size(), 32u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(callers["Node " + std::to_string(i)], 1) << i;
}

TEST(Faults, ANodeThatLosesTheRaceToCreateThePlayerFileLoadsItAndStoresItsCaller)
{
    // strace stops the first node (SIGSTOP) once its first open of the
    // player file has found none: while it is stopped the second node
    // creates the file and stores its caller; the first one's create, once
    // it is let go, then fails.
    SKIP_WITHOUT_STRACE();
    TempDir shared, first, second;
    ::mkdir((shared / "corvane").c_str(), 0777);
    const std::string log = first / "strace.log";
    write_file(first / "chain.txt", door_file("First"));
    write_file(second / "chain.txt", door_file("Second"));
    for (const TempDir* node : {&first, &second})
        ASSERT_EQ(::symlink((shared / "corvane").c_str(), (*node / "corvane").c_str()), 0);
    const Command held =
        stopped_at(game_command(first.path(), "yq"), log, "openat", "1", {"-P", "corvane/corvane.dat"});
    Process node(held);
    ASSERT_TRUE(wait_until([&] { return stops_in(log) == 1; }, 10000)) << read_file(log);
    ASSERT_NE(read_file(log).find("ENOENT"), std::string::npos) << read_file(log);
    const pid_t game = first_child(node.pid());
    ASSERT_GT(game, 0);
    const Finished made = run_game(second.path(), "yq");
    EXPECT_NE(made.out.find("Initializing data file."), std::string::npos);
    ::kill(game, SIGCONT);
    const Finished lost = node.finish();
    ASSERT_NE(read_file(log).find("EEXIST"), std::string::npos) << "no race was lost";
    EXPECT_EQ(lost.status, 0);
    const std::string banner_end = "(" VANTRELLIS_BOARD_NUMBER_TEXT ")\r\n";
    EXPECT_NE(lost.out.find(banner_end + "Loading data file.\r\n\r\nYou are a new prospect."),
              std::string::npos)
        << lost.out;
    EXPECT_EQ(lost.out.find("Initializing"), std::string::npos);
    EXPECT_EQ(names_read(read_file(shared / "corvane/corvane.dat")),
              (std::vector<std::string>{"nul", "Second", "First"}));
}

TEST(Faults, ANodeLockedOutOfItsNewFilesPlaceholderWaitsOnceStoresNothingAndSaysSo)
{
    // strace stops the node once it has created the player file of a new
    // board, before it locks it for the placeholder; another process then
    // takes the lock and keeps it past a node's wait.  The node waits once,
    // writes nothing, and says so in one line; the lock is let go only
    // after that one wait, so that a node waiting a second time would have
    // stored its caller, without the placeholder.
    SKIP_WITHOUT_STRACE();
    TempDir board;
    ::mkdir((board / "corvane").c_str(), 0777);
    const std::string path = board / "corvane/corvane.dat";
    const std::string log = board / "strace.log";
    write_file(board / "chain.txt", door_file("Ann"));
    Command held =
        stopped_at(game_command(board.path(), "yq"), log, "openat", "2", {"-P", "corvane/corvane.dat"});
    held.share_err = false;
    Process node(held);
    ASSERT_TRUE(wait_until([&] { return stops_in(log) == 1; }, 10000)) << read_file(log);
    ASSERT_NE(read_file(log).find("O_CREAT"), std::string::npos) << read_file(log);
    ASSERT_TRUE(exists(path));
    const pid_t game = first_child(node.pid());
    ASSERT_GT(game, 0);
    auto other = std::make_unique<HeldLock>(path, LOCK_EX);
    ::kill(game, SIGCONT);
    const auto let_go = std::chrono::steady_clock::now();
    // One wait is three seconds; a second would end past 5.5.
    const bool ended =
        wait_until([&] { return ::kill(game, 0) != 0 || first_child(node.pid()) <= 0; }, 4500);
    other.reset();
    const Finished r = node.finish();
    EXPECT_TRUE(ended) << "the node waited for the lock more than once";
    EXPECT_GE(std::chrono::steady_clock::now() - let_go, std::chrono::milliseconds(2900));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Initializing data file."), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("Command?  ")) << r.out;
    EXPECT_EQ(read_file(path), "");
    EXPECT_EQ(r.err, "vantrellis: corvane/corvane.dat: a new caller was not stored: locked by "
                     "another program for all of a node's wait\n");
}

TEST(Faults, FullDiskDuringTheAppendLeavesNoTornRecord)
{
    TempDir mnt;
    const SmallTmpfs disk(mnt.path(), "size=64k");
    if (!disk.mounted())
        GTEST_SKIP() << disk.why_not();

    const std::string board = mnt / "board";
    ::mkdir(board.c_str(), 0755);
    ::mkdir((board + "/corvane").c_str(), 0755);
    write_file(board + "/chain.txt", door_file("Ann"));
    // Four records: the fifth needs a page the disk no longer has.
    std::string four;
    for (int i = 0; i < 4; ++i)
        four += placeholder_record();
    write_file(board + "/corvane/corvane.dat", four);
    {
        const int fill = ::open((mnt / "fill").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'f');
        while (::write(fill, block.data(), block.size()) > 0) {
        }
        while (::write(fill, "f", 1) > 0) {
        }
        ::close(fill);
    }
    Command game = game_command(board, "yq");
    game.share_err = false;
    const Finished r = run(game);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("Command?  "));
    EXPECT_EQ(read_file(board + "/corvane/corvane.dat"), four);
    EXPECT_EQ(r.err, "vantrellis: corvane/corvane.dat: a new caller was not stored: only part of "
                     "the record could be written (a full disk, or a file size limit?)\n");
}

TEST(Faults, ACallerWhoCannotBeStoredIsToldToTheBoardInOneLineNeverToTheCaller)
{
    // Standard error alone gets the line; with standard error on the
    // caller's own output (2>&1) the caller sees exactly what a run that
    // stores them shows.
    const std::string whole = placeholder_record();
    const struct {
        const char* what;
        bool data_dir;
        std::string file;  // none when empty
        mode_t mode;
        std::string why;
    } cases[] = {
        {"read-only file", true, whole, 0444, "cannot open it for writing: Permission denied"},
        {"no data directory", false, "", 0, "cannot open or create it: No such file or directory"},
        {"bytes after a Ctrl-Z", true, whole + "\x1a" + "junk", 0644,
         "it does not read as whole records to its end (see vantrellis-players check)"},
    };
    Board fine(door_file("Ann"));
    write_file(fine.data_file(), whole);
    const std::string shown = run_game(fine.dir(), "yq").out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Board board(door_file("Ann"), c.data_dir);
        if (!c.file.empty()) {
            write_file(board.data_file(), c.file);
            ::chmod(board.data_file().c_str(), c.mode);
        }
        Command game = game_command(board.dir(), "yq");
        game.share_err = false;
        game.user = 65534;  // as root, modes do not stop writes
        const Finished r = run(game);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out == shown, c.data_dir);
        EXPECT_EQ(r.err, "vantrellis: corvane/corvane.dat: a new caller was not stored: " + c.why +
                             "\n");
        Command together = game;
        together.program = "/bin/sh";
        // The game itself as a copy that user may run (the build may be in a
        // directory only we can enter); the shell runs it, not the runner.
        const std::string game_binary = runnable_by_anyone(VANTRELLIS_BINARY);
        together.args = {"-c", "exec \"$0\" 2>&1", game_binary};
        EXPECT_EQ(run(together).out, r.out);
        // A socket of its own, as systemd's journal gives a service, is the
        // board's log: the line goes there.
        Command journal = game;
        journal.program = "/usr/bin/python3";
        journal.args = {"-c",
                        "import socket, subprocess, sys\n"
                        "log, end = socket.socketpair()\n"
                        "game = subprocess.Popen([sys.argv[1]], stderr=end)\n"
                        "end.close()\n"
                        "game.wait()\n"
                        "sys.stderr.buffer.write(log.makefile('rb').read())\n",
                        game_binary};
        const Finished logged = run(journal);
        EXPECT_EQ(logged.out, r.out);
        EXPECT_EQ(logged.err, r.err);
        EXPECT_EQ(c.file.empty() ? c.file : read_file(board.data_file()), c.file);
    }
}

}  // namespace
}  // namespace vantrellis::testing
