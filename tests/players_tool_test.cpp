// The sysop's tool as a sysop runs it, and its rewrite while nodes store
// callers.
#include "files/file_calls.h"
#include "store/append.h"
#include "store/data_file.h"
#include "files/escape.h"
#include "sysop/file_health.h"
#include "sysop/file_rewrite.h"
#include "support/board.h"
#include "support/player_records.h"
#include "support/process.h"
#include "sysop/player_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#ifndef VANTRELLIS_PLAYERS_BINARY
#error "VANTRELLIS_PLAYERS_BINARY names the tool under test"
#endif

namespace vantrellis::testing {
namespace {

// Every entry of a directory and its bytes ("/" for a directory).
std::map<std::string, std::string> directory_bytes(const std::string& dir)
{
    // A sorted map, so two snapshots compare equal exactly when the same names hold the same
    // bytes; a stray new file or backup shows up as well as a changed one.
    std::map<std::string, std::string> all;
    std::error_code error;
    // With the error code given, a directory that cannot be opened yields an empty map instead of
    // an exception.
    for (const auto& e : std::filesystem::directory_iterator(dir, error))
        all[e.path().filename()] =
            e.symlink_status().type() == std::filesystem::file_type::directory ? "/" : read_file(e.path());
    return all;
}

// Gives 0 when the path cannot be examined, so two failed lookups would compare equal; stat
// follows symbolic links, so a link gives its target's number.
ino_t inode(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> backups(const std::string& path) { return backups_of(path); }

// Counts line breaks, not pieces of text: "a\nb" is 1, and a message without its final newline is
// 0. An expected count of 1 therefore also demands that the message ends its line.
std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// The tests put this record first in a file, where the tool lists it as record 1 with the name
// "nul". Callers therefore begin at record 2.
const std::string P = placeholder_record();

// Each case builds its own board, takes a snapshot of the data directory after the setup, runs the
// tool and compares the directory with the snapshot.
TEST(PlayersTool, BadInputGivesOneLineAFailingStatusAndChangesNothing)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // Sets up the board; "" for the data directory's file leaves it out.
        void (*setup)(const Board&);
        // Runs the tool as user 65534. Permission bits do not hold root back, so under a root test
        // run these cases would otherwise succeed.
        bool as_nobody = false;
    };
    const Case cases[] = {
        {"no player file", {"check"}, [](const Board&) {}},
        {"no data directory", {"-d", "nowhere", "list"}, [](const Board&) {}},
        {"the player file a directory", {"repair", "--yes"},
         [](const Board& b) { ::mkdir(b.data_file().c_str(), 0755); }},
        {"a text file", {"remove", "--yes", "Ann"},
         [](const Board& b) { write_file(b.data_file(), "Welcome to my board!\nCall again.\n"); }},
        {"a text file, checked", {"check"},
         [](const Board& b) { write_file(b.data_file(), std::string(3000, 'x')); }},
        {"a program", {"repair", "--yes"},
         [](const Board& b) { write_file(b.data_file(), bytes("\x7f" "ELF\x02\x01\x01") + std::string(2000, '\0')); }},
        {"unreadable", {"list"},
         [](const Board& b) {
             // The contents are whole and mode 0200 leaves just the write bit, so reading is the
             // one thing that can fail here.
             write_file(b.data_file(), P);
             ::chmod(b.data_file().c_str(), 0200);
         },
         true},
        {"unreadable, repaired", {"repair", "--yes"},
         [](const Board& b) {
             // The torn tail gives repair real work; with a whole file the command could end with
             // nothing to repair.
             write_file(b.data_file(), P + "torn");
             ::chmod(b.data_file().c_str(), 0200);
         },
         true},
        {"no room for the new file: the directory is not writable", {"repair", "--yes"},
         [](const Board& b) {
             // The file itself may be read and written by everyone, so the refusal has to come
             // from the directory, where no new name can be created.
             write_file(b.data_file(), P + "torn");
             ::chmod(b.data_file().c_str(), 0666);
             ::chmod(b.path("corvane").c_str(), 0555);
         },
         true},
        {"a second name for the file, which nodes may use", {"repair", "--yes"},
         [](const Board& b) {
             // A replacement changes what one name leads to. The other hard link would keep
             // leading to the old file, and nodes using it would store callers there.
             write_file(b.data_file(), P + "torn");
             ::link(b.data_file().c_str(), b.path("corvane/other.dat").c_str());
         }},
        {"the player file a symbolic link", {"remove", "--yes", "Ann"},
         [](const Board& b) {
             // The link's target is relative to the data directory, so it does resolve, and to a
             // whole file that contains Ann. The refusal is therefore about the link, not about a
             // missing file or name.
             write_file(b.path("corvane/elsewhere.dat"), P + caller_record("Ann"));
             ::symlink("elsewhere.dat", b.data_file().c_str());
         }},
        {"the new file could not have the old one's owner", {"repair", "--yes"},
         [](const Board& b) {
             // File and directory are open to everyone, which leaves ownership as the obstacle: an
             // ordinary user may create a new file here but cannot give it to the old file's
             // owner.
             write_file(b.data_file(), P + "torn");
             ::chmod(b.data_file().c_str(), 0666);
             ::chmod(b.path("corvane").c_str(), 0777);
         },
         true},
    };
    for (const Case& c : cases) {
        Board board;
        c.setup(board);
        // Taken after the setup, so that the setup's own links, modes and files count as the
        // starting state.
        const auto before = directory_bytes(board.path("corvane"));
        Command sysop = tool_command(board.dir(), c.args);
        if (c.as_nobody)
            sysop.user = 65534;
        const Finished r = run(sysop);
        // Status 2 means the tool could not do its job. Status 1 is kept for an answer such as
        // "not healthy", "no such record" or a question not answered with yes, as the tests below
        // expect.
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_EQ(lines(r.err), 1u) << c.what << ": " << r.err;
        EXPECT_TRUE(r.err.starts_with("vantrellis-players: ")) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(directory_bytes(board.path("corvane")), before) << c.what;
    }
    // A wrong command line says what is wrong, then how to use the tool.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"lsit"}, {"remove"}, {"remove", "a", "b"}, {"check", "--tsv"},
          {"list", "--yes"}, {"--frobnicate", "list"}, {"list", "-d"}}) {
        // The player file is present and whole, so the command line is the only thing left to
        // complain about.
        Board board;
        write_file(board.data_file(), P);
        const Finished r = run_tool(board.dir(), args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
        EXPECT_EQ(read_file(board.data_file()), P);
    }
}

// Runs each command against each kind of lost output on a fresh board. The player file must stay
// byte for byte the same, with neither a backup nor a ".new" file beside it.
TEST(PlayersTool, OutputThatCannotBeWrittenIsOneLineStatusTwoAndChangesNothing)
{
    // Every command, to a full disk, a closed standard output and a pipe
    // whose reader is gone (SIGPIPE ignored, as some boards and scripts
    // leave it; with its default the tool dies of it, as `head` expects).
    const std::vector<std::vector<std::string>> commands{
        {"list"}, {"list", "--tsv"}, {"check"}, {"remove", "--yes", "Bob"}, {"remove", "--yes", "Zed"},
        {"repair", "--yes"}, {"--help"}, {"--version"}};
    // The torn tail gives repair something to change and check something to report.
    const std::string file = P + caller_record("Ann") + caller_record("Bob") + "torn";
    for (const char* sink : {"/dev/full", "closed", "reader gone"}) {
        for (const auto& args : commands) {
            Board board;
            const std::string what = std::string(sink) + ", " + args[0] + (args.size() > 1 ? " " + args[1] : "");
            // The bytes this run starts from. Remove refuses a torn file, so remove and list get a
            // whole one, and the lost output remains the cause of the failure.
            std::string shown = file;
            if (args[0] == "remove" || args[0] == "list")
                shown = P + caller_record("Ann") + caller_record("Bob");  // whole, to be changed or listed
            write_file(board.data_file(), shown);
            Command sysop = tool_command(board.dir(), args);
            // The shell takes the word after its script as $0 and the rest as "$@", so it executes
            // the real tool with its own arguments. An ignored signal stays ignored across exec,
            // which is how the trap reaches the tool. The program's path is copied here, before
            // the next line overwrites it.
            sysop.args.insert(sysop.args.begin(), {"-c", "trap '' PIPE; exec \"$0\" \"$@\"", sysop.program});
            sysop.program = "/bin/sh";
            // Made after the command has been wrapped in the shell, and named so that it lives
            // until the run below has ended.
            const LostOutput lost(sysop, sink);
            const Finished r = run(sysop);
            // Lost output outranks the command's usual result: removing the unknown "Zed" or
            // checking a torn file would give 1 with a working output.
            EXPECT_EQ(r.status, 2) << what;
            EXPECT_EQ(lines(r.err), 1u) << what << ": " << r.err;
            EXPECT_TRUE(r.err.starts_with("vantrellis-players: cannot write standard output: ")) << what << ": " << r.err;
            EXPECT_EQ(read_file(board.data_file()), shown) << what;
            // For remove and repair this means that the failed write must be noticed before the
            // old file is replaced.
            EXPECT_TRUE(backups(board.data_file()).empty()) << what;
            EXPECT_FALSE(exists(board.data_file() + ".new")) << what;
        }
    }
}

// Each answer is fed to a remove of Bob; the status, the file, the number of backups and the exact
// text of the question together show how it was taken.
TEST(PlayersTool, AnswersOfYesInEachFormChangeTheFileAndAQuestionLeftOpenIsEnded)
{
    // Accepted are y, Y, yes, YES and Yes, with nothing, a line feed, a carriage return or both
    // after them. Other mixtures of case, such as "yEs", and added spaces count as no, as does
    // empty input.
    const struct {
        const char* answer;
        bool yes;
    } cases[] = {
        {"y\n", true},    {"Y\n", true},      {"yes\n", true},    {"YES\n", true},
        {"Yes\n", true},  {"y\r\n", true},   {"yes\r\n", true}, {"YES\r", true},
        {"y", true},      {"n\n", false},     {"N\n", false},     {"no\n", false},
        {"yEs\n", false}, {" y\n", false},    {"yy\n", false},    {"y \n", false},
        {"\n", false},    {"", false},        {"ja\n", false},    {"\r\n", false},
    };
    const std::string old = P + caller_record("Ann") + caller_record("Bob");
    for (const auto& c : cases) {
        Board board;
        write_file(board.data_file(), old);
        Command sysop = tool_command(board.dir(), {"remove", "Bob"});
        sysop.input = c.answer;
        const Finished r = run(sysop);
        const std::string what = escape_bytes(c.answer);
        EXPECT_EQ(r.status, c.yes ? 0 : 1) << what;
        EXPECT_EQ(read_file(board.data_file()), c.yes ? P + caller_record("Ann") : old) << what;
        EXPECT_EQ(backups(board.data_file()).size(), c.yes ? 1u : 0u) << what;
        // A typed answer's Enter ends the question's line on the terminal;
        // input that ends without one leaves it to the tool.
        const bool ended = std::string(c.answer).ends_with("\n");
        // Compares the whole error output, so nothing but the question may be there. "YES\r" is a
        // yes but has no line feed, so the tool adds one; "y\r\n" has its own and gets none.
        EXPECT_EQ(r.err, "Change corvane/corvane.dat? The old file is kept beside it as a backup. [y/N] " +
                             std::string(ended ? "" : "\n"))
            << what;
    }
}

TEST(PlayersTool, DamagedBytesAndPathsAreEscapedAndNamesShownAsStored)
{
    // A data directory whose name holds a line break and an escape; a
    // torn tail of bytes from 0x80 up (on an 8-bit terminal 0x9B begins a
    // control sequence); a Latin-1 name stored twice.
    TempDir tmp;
    // Run under a directory whose own name needs escaping, since the tool prints the path in its
    // messages.
    const std::string dir = tmp / "da\nta\x1b";
    ::mkdir(dir.c_str(), 0755);
    const std::string name = "Zo\xeb";
    // Three records and three loose bytes make 3 * 874 + 3 = 2625, the size expected in the report
    // below. The x ends the hex escape before it, as it is not a hex digit.
    write_file(dir + "/corvane.dat", P + caller_record(name) + caller_record(name) + "\x9b\xe9x");
    const Finished r = run_tool(tmp.path(), {"-d", dir, "check"});
    EXPECT_EQ(r.status, 1);
    // A byte is shown as a backslash, an x and two upper-case hex digits, so the line break 0x0A
    // becomes \x0A.
    const std::string shown_dir = tmp.path() + "/da\\x0Ata\\x1B";
    EXPECT_TRUE(r.out.starts_with(shown_dir + "/corvane.dat: 2625 bytes")) << r.out;
    EXPECT_NE(r.out.find("(beginning \"\\x9B\\xE9x\")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"" + name + "\" in records 2, 3"), std::string::npos) << r.out;
    // The name's own byte 0xEB is not in this list, because names are printed as stored; the path
    // and the damaged tail are escaped.
    for (const char raw : {'\x1b', '\x9b', '\xe9'})
        EXPECT_EQ(r.out.find(raw), std::string::npos) << escape_bytes(r.out);
    // An unescaped line break in the directory's name would raise this count above four.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 4) << r.out;

    const Finished repaired = run_tool(tmp.path(), {"-d", dir, "repair", "--yes"});
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_NE(repaired.out.find("Done: " + shown_dir + "/corvane.dat replaced"), std::string::npos)
        << repaired.out;
    EXPECT_EQ(repaired.out.find('\x1b'), std::string::npos);
    const Finished listed = run_tool(tmp.path(), {"-d", dir, "list", "--tsv"});
    // Repair dropped the torn tail but kept both records of the same name: a duplicate is reported
    // by check, not removed.
    EXPECT_EQ(listed.out, "1\tnul\tN\t0\tplaceholder\n2\t" + name + "\tM\t30\tcaller\n3\t" + name +
                              "\tM\t30\tcaller\n");
    // A sex byte is a field's, not a name's.
    write_file(dir + "/corvane.dat", P + caller_record("Ann", '\x9b'));
    EXPECT_EQ(run_tool(tmp.path(), {"-d", dir, "list", "--tsv"}).out,
              "1\tnul\tN\t0\tplaceholder\n2\tAnn\t\\x9B\t30\tcaller\n");
}

TEST(PlayersTool, CheckSaysHealthyOrNotByItsStatus)
{
    Board board;
    write_file(board.data_file(), P + caller_record("Ann"));
    EXPECT_EQ(run_tool(board.dir(), {"check"}).status, 0);
    const Finished list = run_tool(board.dir(), {"list", "--tsv"});
    EXPECT_EQ(list.status, 0);
    // The columns are record number, name, sex, age and kind, separated by tabs, with no heading
    // line.
    EXPECT_EQ(list.out, "1\tnul\tN\t0\tplaceholder\n2\tAnn\tM\t30\tcaller\n");
    // Letter case in the names does not matter, as for the game.
    ::rename(board.data_file().c_str(), board.path("corvane/CORVANE.DAT").c_str());
    ::rename(board.path("corvane").c_str(), board.path("Corvane").c_str());
    EXPECT_EQ(run_tool(board.dir(), {"-d", "Corvane", "list", "--tsv"}).out, list.out);
    write_file(board.path("Corvane/CORVANE.DAT"), P + "torn");
    const Finished damaged = run_tool(board.dir(), {"-d", "Corvane", "check"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.out.find("Not healthy"), std::string::npos);
    // Run from inside the data directory, so "." has to work as its name and the upper-case file
    // must still be found.
    EXPECT_EQ(run_tool(board.path("Corvane"), {"-d", ".", "check"}).status, 1);
}

// Goes through one board's history in order: refused, removed, name not found, second removal,
// damaged file. Each step relies on the file and backups left by the one before.
TEST(PlayersTool, RemoveAsksFirstAndKeepsTheOldFileAsTheBackup)
{
    Board board;
    const std::string path = board.data_file();
    // Ann is stored twice with Bob between, so removing her must take both records and close the
    // gap; the tool then reports "2 records".
    const std::string old =
        P + caller_record("Ann") + caller_record("Bob") + caller_record("Ann", 'M', 2);
    write_file(path, old);
    ::chmod(path.c_str(), 0664);
    // Giving a file to another user takes root, so the check that the owner carries over is made
    // just in that case.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    // Remembered to tell the old file itself from a copy of its bytes once it has become the
    // backup.
    const ino_t old_inode = inode(path);

    // No answer, a closed input, or anything but yes: nothing changes.
    for (const auto& [answer, kind] : {std::pair{"", Input::file}, {"", Input::closed},
                                       {"n\n", Input::file}, {"yesterday\n", Input::file}}) {
        Command sysop = tool_command(board.dir(), {"remove", "Ann"});
        sysop.input = answer;
        sysop.input_kind = kind;
        // "yesterday" begins with a yes but is not one. An empty file and a closed input are
        // separate cases: the first can be read and ends at once, the second cannot be read at
        // all.
        const Finished r = run(sysop);
        EXPECT_EQ(r.status, 1) << answer;
        EXPECT_NE(r.err.find("[y/N]"), std::string::npos);
        EXPECT_EQ(read_file(path), old);
        EXPECT_TRUE(backups(path).empty());
    }

    Command yes = tool_command(board.dir(), {"remove", "Ann"});
    yes.input = "y\n";
    const Finished r = run(yes);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 records"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(path), P + caller_record("Bob"));
    ASSERT_EQ(backups(path).size(), 1u);
    const std::string first = backups(path)[0];
    // The tool prints the path as it knows it from its working directory, so the file name alone
    // is taken from the test's longer path.
    const std::string first_name = std::filesystem::path(first).filename();
    EXPECT_NE(r.out.find("the old file is corvane/" + first_name + ".\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(first), old);
    EXPECT_EQ(inode(first), old_inode);  // the old file itself
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits, which the new file must take
    // over from the old one.
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    // Apart from the player file and its backup nothing may be left, such as the ".new" file.
    for (const auto& [name, bytes] : directory_bytes(board.path("corvane")))
        EXPECT_TRUE(name == "corvane.dat" || name == first_name) << name;

    // Nobody of that name: said first (not a word of backups), status 1,
    // nothing changed, with or without the --force older scripts give.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"remove", "-y", "Nobody"}, {"remove", "--yes", "--force", "Nobody"}}) {
        const Finished nobody = run_tool(board.dir(), args);
        EXPECT_EQ(nobody.status, 1);
        EXPECT_EQ(nobody.out, "No record named \"Nobody\" in corvane/corvane.dat; nothing changed.\n");
        EXPECT_EQ(nobody.err, "");
        EXPECT_EQ(read_file(path), P + caller_record("Bob"));
        EXPECT_EQ(backups(path), std::vector<std::string>{first});
    }

    // A second change keeps a backup of its own; the earlier one stays.
    const Finished second = run_tool(board.dir(), {"remove", "--yes", "Bob"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(read_file(path), P);
    ASSERT_EQ(backups(path).size(), 2u);
    // The test counts on the oldest backup coming first, so the new one is at index 1.
    EXPECT_EQ(backups(path)[0], first);
    EXPECT_EQ(read_file(first), old);
    EXPECT_EQ(read_file(backups(path)[1]), P + caller_record("Bob"));

    // A damaged file: nothing changes.
    write_file(path, P + caller_record("Zed") + "torn");
    // Zed is in the file, so it is the torn tail that stops the removal. The answer is status 1
    // with a pointer to repair, not the status 2 of a file the tool cannot use.
    const Finished damaged = run_tool(board.dir(), {"remove", "--yes", "Zed"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.out.find("repair"), std::string::npos);
    EXPECT_EQ(read_file(path), P + caller_record("Zed") + "torn");
    EXPECT_EQ(backups(path).size(), 2u);
}

TEST(PlayersTool, RepairMakesADamagedFileHealthyAndLeavesAWholeOneAlone)
{
    Board board;
    const std::string path = board.data_file();
    // The stray Ctrl-Z follows three whole records at offset 2622, so Bob begins at 2623 instead
    // of a multiple of 874. Repair must find him there, keep the age of 13, whose value is also a
    // carriage return, and drop the tail.
    const std::string old = P + caller_record("Old", 'M', 13) + caller_record("Ann") + "\x1a" +
                            caller_record("Bob") + "torn";
    write_file(path, old);
    const Finished r = run_tool(board.dir(), {"repair", "--yes"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_read(read_file(path)), (std::vector<std::string>{"nul", "Old", "Ann", "Bob"}));
    ASSERT_EQ(backups(path).size(), 1u);
    EXPECT_EQ(read_file(backups(path)[0]), old);
    EXPECT_EQ(run_tool(board.dir(), {"check"}).status, 0);

    ::unlink(backups(path)[0].c_str());
    // One end mark after the last record does not count as damage, so repair must leave even that
    // byte in place.
    const std::string whole = read_file(path) + "\x1a";  // a DOS copy's end mark
    write_file(path, whole);
    const Finished again = run_tool(board.dir(), {"repair", "--yes"});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("Nothing to repair"), std::string::npos);
    EXPECT_EQ(read_file(path), whole);
    EXPECT_TRUE(backups(path).empty());
}

TEST(PlayersTool, WhatARunStoppedMidwayLeftIsFinishedByTheNext)
{
    // A run killed after making its new file, or after keeping its backup
    // (a second name of the player file) and before putting the new file in
    // place, leaves its own names: the next run clears them, keeps its own
    // backup and does the job; earlier backups stay as they are.
    const std::string old = P + caller_record("Ann") + "torn";
    const struct {
        const char* what;
        // Appended to the player file's path. An empty string means that the stopped run had not
        // yet made its second name.
        const char* left;       // the stopped run's second name of the file, or ""
        bool earlier_backup;    // a backup older than the stopped run
        bool force;             // given as older scripts do: no difference
    } cases[] = {
        {"stopped after writing the new file", "", false, false},
        {"stopped after keeping the backup", ".20261224-101010.bak", true, false},
        {"stopped after keeping the backup, forced", ".20261224-101010-2.bak", false, true},
        {"an earlier version stopped after keeping the backup", ".bak", false, false},
        {"an earlier version stopped replacing an earlier backup", ".bak.new", true, true},
    };
    for (const auto& c : cases) {
        Board board;
        const std::string path = board.data_file();
        write_file(path, old);
        // Half a file under the name the next run needs for its own: it must neither stop that run
        // nor end up in the result.
        write_file(path + ".new", "half a new file");
        const std::string earlier = path + ".20261201-000000.bak";
        if (c.earlier_backup)
            write_file(earlier, "earlier");
        if (*c.left) {
            // A hard link, so leftover and player file are the same file, unlike the earlier
            // backup with its own bytes. The same situation under a name that is not the tool's,
            // other.dat, is refused in the first test.
            ASSERT_EQ(::link(path.c_str(), (path + c.left).c_str()), 0);
        }
        std::vector<std::string> args{"repair", "--yes"};
        if (c.force)
            args.push_back("--force");
        const Finished r = run_tool(board.dir(), args);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(names_read(read_file(path)), (std::vector<std::string>{"nul", "Ann"})) << c.what;
        // Once the earlier backup is checked and taken off the front, exactly one must remain:
        // this run's own, holding the damaged bytes.
        std::vector<std::string> kept = backups(path);
        if (c.earlier_backup) {
            ASSERT_FALSE(kept.empty()) << c.what;
            EXPECT_EQ(kept[0], earlier) << c.what;
            EXPECT_EQ(read_file(earlier), "earlier") << c.what;
            kept.erase(kept.begin());
        }
        ASSERT_EQ(kept.size(), 1u) << c.what;
        EXPECT_EQ(read_file(kept[0]), old) << c.what;
        // The backup must not simply be the leftover name again. Where nothing was left, this
        // compares with the player file's own path and holds anyway.
        EXPECT_NE(kept[0], path + c.left) << c.what;
        EXPECT_FALSE(exists(path + ".new")) << c.what;
    }
}

// The forecast is made from the bytes alone, then the game is run twice on the same board: the
// first call may store the newcomer and the second shows whether the game finds him.
TEST(PlayersTool, CheckForetellsWhatTheGameDoesWithTheNextNewCaller)
{
    // For each damage: the verdict's "stores" against the real game, which
    // either welcomes the new caller back on the next call or does not;
    // and where the verdict says the game fills out a torn tail, it does.
    const std::string nameless(874, 'n');
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"whole", P + caller_record("Ann")},
        {"torn tail", P + caller_record("Ann") + "torn"},
        {"only a torn tail", "TornTail"},
        {"DOS end mark", P + "\x1a"},
        {"Ctrl-Z hides the rest", P + "\x1a" + caller_record("Ann")},
        {"Ctrl-Z padding", P + std::string(50, '\x1a')},
        {"torn tail, then an end mark", P + "torn\x1a"},
        {"age 13 written as it was", P + caller_record("Old", 'M', 13) + caller_record("Ann")},
        {"age 26 written as it was", P + caller_record("Old", 'M', 26) + caller_record("Ann")},
        {"a name with no end", P + nameless},
    };
    for (const auto& c : cases) {
        Board board(door_file("Newcomer"));
        write_file(board.data_file(), c.file);
        // Judged from the original bytes, before the game can change the file.
        const Assessment h = assess(c.file);
        run_game(board.dir(), "yq");
        const bool welcomed =
            run_game(board.dir(), "n").out.find("Welcome back, Newcomer.") != std::string::npos;
        EXPECT_EQ(welcomed, h.stores()) << c.what;
        const std::string after = read_file(board.data_file());
        if (h.facts.end == EndAsRead::torn) {
            // The game must fill the torn record up to 874 bytes with zeros so that the next one
            // starts on a boundary. For "TornTail", 8 bytes long, that is 866 zeros directly after
            // the old contents.
            const std::size_t padding = 874 - h.facts.tail.size();
            EXPECT_EQ(after.substr(c.file.size(), padding), std::string(padding, '\0')) << c.what;
        }
        // When the forecast is that the caller is not stored, the game must not have altered a
        // byte.
        if (!h.stores()) {
            EXPECT_TRUE(after == c.file) << c.what;
        }
    }
}

// Whether each of `pids` waits for a lock on the file `path` names now,
// as /proc/locks shows it ("-> FLOCK ... PID MAJ:MIN:INODE ...").
bool all_wait_for_lock(const std::string& path, const std::vector<pid_t>& pids)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    char file_id[64];
    // Device numbers are in hex and the inode in decimal, as the kernel prints them. The spaces
    // around them keep inode 12 from matching inode 123.
    std::snprintf(file_id, sizeof file_id, " %02x:%02x:%lu ", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    std::set<pid_t> waiting;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        const std::size_t at = line.find(file_id);
        // The arrow marks a waiting process; the holder's own line has none and is passed over.
        if (line.find("-> FLOCK") == std::string::npos || at == std::string::npos)
            continue;
        // The match begins at the space after the process number. The search backwards from just
        // before it finds the space in front of that number, and atoi stops at its end.
        const std::size_t pid_start = line.rfind(' ', at - 1) + 1;
        waiting.insert(std::atoi(line.c_str() + pid_start));
    }
    return std::all_of(pids.begin(), pids.end(), [&](pid_t p) { return waiting.count(p) == 1; });
}

// A node's lock that waits as long as it takes, so that the test decides
// when the nodes go on, not the clock.
int flock_without_limit(int fd, int operation) { return ::flock(fd, operation & ~LOCK_NB); }

// Order matters here: take the lock, begin the new file, fork the nodes, see them all waiting,
// then write, put in place and release. Nodes that had already opened the old file must notice the
// change after getting its lock.
TEST(Concurrency, NodesWaitingToStoreWhileTheFileIsReplacedStoreInTheNewFile)
{
    // The test holds the lock as the tool does, so that every node has
    // opened the old file and waits for the lock while it is replaced.
    if (!std::ifstream("/proc/locks"))
        GTEST_SKIP() << "no /proc/locks to see the nodes wait";
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    const std::string old = P + caller_record("Victim") + caller_record("Ann");
    write_file(path, old);
    // What each node's search saw: the old file, whole, without them.
    DataFile df;
    ASSERT_TRUE(df.opendatafile(path.c_str(), "r"));
    person scratch{};
    // Returns 0 as no such name is stored. One search serves all four nodes, since none of their
    // names is in the file and they would all see the same contents.
    ASSERT_EQ(df.findperson("Node 0", scratch), 0);
    const SearchResult seen = df.seen();
    df.closedatafile();
    FileCalls waiting;
    waiting.flock = flock_without_limit;

    LockedFile tool;
    // Held before the first fork, so no node can get the lock and store its caller early.
    tool.open(path, LockKind::exclusive);
    Replacement replacement(path);
    replacement.begin(tool.st());
    constexpr int nodes = 4;
    std::vector<pid_t> pids;
    for (int i = 0; i < nodes; ++i) {
        const pid_t pid = ::fork();
        // A flock lock belongs to the open file that parent and child share after a fork. If a
        // node kept its copy of the descriptor, the parent's close would not release the lock and
        // the node would wait for itself.
        if (pid == 0) {
            ::close(tool.fd());  // the lock is the parent's, not this node's
            const std::string r = caller_record("Node " + std::to_string(i));
            // Looks at the bytes of the string above without copying them, so that string must
            // live until the caller has been stored.
            const person& p = *reinterpret_cast<const person*>(r.data());
            // Swapped in the child, whose memory is its own, so the parent's calls stay as they
            // were. The child leaves with _exit, which keeps it from running the rest of the test.
            const SwappedFileCalls in_place(waiting);
            ::_exit(append_new_caller(path.c_str(), seen, p) ? 0 : 1);
        }
        pids.push_back(pid);
    }
    // A node that dies early would never show up as waiting; the limit turns that into a failed
    // test instead of an endless loop.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!all_wait_for_lock(path, pids) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(all_wait_for_lock(path, pids)) << read_file("/proc/locks");

    MemorySource source(old);
    // Collects the old file without Victim, and is used again below as the expected beginning of
    // the new file.
    StringSink removal;
    remove_named(source, "Victim", removal);
    replacement.sink().put(removal.bytes_);
    replacement.flush();
    // Done while the lock is still held, so no node can store into the old file between the copy
    // and the exchange.
    const std::string backup = replacement.put_in_place(tool.st());
    // Releases the lock, and the nodes wake holding the old file, which is now the backup.
    tool.close();
    for (const pid_t pid : pids)
        EXPECT_EQ(wait_status(pid), 0);

    // Nothing went to the old file; every node's record is in the new one.
    const std::string kept = read_file(backup);
    EXPECT_TRUE(kept == old) << "the old file grew to " << kept.size() << " bytes";
    const std::string now = read_file(path);
    // Placeholder and Ann remain of the old three records, and four nodes add one each: 6 * 874 =
    // 5244 bytes.
    ASSERT_EQ(now.size(), (2 + nodes) * 874u);
    EXPECT_TRUE(now.substr(0, 2 * 874) == removal.bytes_);
    std::multiset<std::string> stored;
    // The nodes get the lock in no fixed order, so names are counted, not compared by position.
    for (const std::string& name : names_read(now.substr(2 * 874)))
        stored.insert(name);
    for (int i = 0; i < nodes; ++i)
        EXPECT_EQ(stored.count("Node " + std::to_string(i)), 1u) << i;
}

// Here the real game and the real tool race with no control over the timing. Whichever goes first,
// the final file must hold the same set of names.
TEST(Concurrency, RemoveWhileNodesStoreCallersLosesNoCaller)
{
    TempDir shared;
    ::mkdir((shared / "corvane").c_str(), 0777);
    const std::string path = shared / "corvane/corvane.dat";
    write_file(path, P + caller_record("Victim") + caller_record("Ann"));
    constexpr int nodes = 16;
    std::vector<int> statuses;
    // The thread writes the statuses, so they may be read only after the join below.
    std::thread board([&] { statuses = run_nodes_at_once(shared / "corvane", nodes, "Caller ", "yq"); });
    const Finished r = run_tool(shared.path(), {"remove", "--yes", "Victim"});
    board.join();
    EXPECT_EQ(r.status, 0) << r.err;
    for (const int status : statuses)
        EXPECT_EQ(status, 0);

    const std::string file = read_file(path);
    // A remainder would mean a record written in part or at a wrong offset.
    ASSERT_EQ(file.size() % 874, 0u);
    std::map<std::string, int> seen;
    for (const std::string& name : names_read(file))
        ++seen[name];
    // Uses count, which adds nothing to the map; the brackets used below would create a missing
    // name with 0 and upset the final size.
    EXPECT_EQ(seen.count("Victim"), 0u);
    EXPECT_EQ(seen["nul"], 1);
    EXPECT_EQ(seen["Ann"], 1);
    for (int i = 0; i < nodes; ++i)
        EXPECT_EQ(seen["Caller " + std::to_string(i)], 1) << i;
    // Placeholder, Ann and 16 callers make 18 different names; a further one would mean a damaged
    // or foreign record.
    EXPECT_EQ(seen.size(), 2u + nodes);
}

}  // namespace
}  // namespace vantrellis::testing
