// The player file shared by nodes and a sysop's tools: locks held by other
// processes, the same new caller on two nodes, a new file put in place.
// Each lock is held by a child of the test, for as long as the case needs.
#include "support/board.h"
#include "support/held_lock.h"
#include "support/open_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantrellis::testing {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string loading = "Loading data file.\r\n\r\n";
const std::string signup = "You are a new prospect.\r\nWould you like to play?\r\n";

int count_named(const std::string& file, const std::string& name)
{
    int n = 0;
    for (std::size_t at = 0; at + 874 <= file.size(); at += 874)
        n += std::strcmp(file.c_str() + at, name.c_str()) == 0;
    return n;
}

// One node of a board whose "corvane" is `shared` (for several nodes on
// one player file), started in the background.
class Node {
public:
    Node(const std::string& shared, const std::string& name, const std::string& keys = "yq")
        : game_(start(shared, name, keys))
    {
    }
    // True once the node has ended, within `ms`; `finish` then gives its end.
    bool ended_within(int ms)
    {
        const auto end = Clock::now() + milliseconds(ms);
        while (Clock::now() < end) {
            if (game_.ended())
                return true;
            pause(10);
        }
        return false;
    }
    // True once the node has the player file open to store its caller,
    // within `ms`.
    bool storing_within(int ms, const std::string& path)
    {
        return wait_until([&] { return has_open(game_.pid(), path, OpenFor::writing); }, ms);
    }
    // Waits for the end; the output, and the status in `status`.
    std::string finish(int& status)
    {
        const Finished r = game_.finish();
        status = r.status;
        err_ = r.err;
        return r.out;
    }
    // What the node wrote on standard error, once finished.
    const std::string& err() const { return err_; }

private:
    Command start(const std::string& shared, const std::string& name, const std::string& keys)
    {
        write_file(dir_ / "chain.txt", door_file(name));
        ::symlink(shared.c_str(), (dir_ / "corvane").c_str());
        Command game = game_command(dir_.path(), keys);
        game.share_err = false;
        return game;
    }
    static void pause(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }
    TempDir dir_;
    Process game_;
    std::string err_;
};

TEST(Locks, TheSearchDoesNotWaitForAWriterAndTheStoreJudgesWhatItAppended)
{
    // A writer holds the lock while the node starts: the node searches the
    // file as it is and then waits to store its caller; what the writer
    // appended before letting go (this very caller) is read then, and the
    // caller is not stored twice.
    TempDir shared;
    const std::string path = shared / "corvane.dat";
    write_file(path, placeholder_record());
    HeldLock writer(path, LOCK_EX);
    Node node(shared.path(), "Ann");
    ASSERT_TRUE(node.storing_within(2000, path)) << "the search waited for the lock";
    append_file(path, placeholder_record("Ann"));
    writer.release();
    int status = -1;
    const std::string out = node.finish(status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find(loading + signup), std::string::npos);
    EXPECT_EQ(out.find("Welcome back"), std::string::npos);
    EXPECT_EQ(read_file(path), placeholder_record() + placeholder_record("Ann"));
    EXPECT_EQ(node.err(), "");
}

TEST(Locks, ALockHeldTooLongIsGivenUpNothingIsStoredAndTheBoardIsTold)
{
    // The search goes on beside the held lock; the store waits about three
    // seconds for it (timed from the moment the node is seen waiting),
    // gives up while the lock is still held, and says so on standard error.
    TempDir shared;
    const std::string path = shared / "corvane.dat";
    write_file(path, placeholder_record());
    HeldLock writer(path, LOCK_EX);
    Node node(shared.path(), "Ann");
    ASSERT_TRUE(node.storing_within(2000, path)) << "the search waited for the lock";
    const auto waiting = Clock::now();
    ASSERT_TRUE(node.ended_within(10000)) << "the node stalled";
    const auto waited = Clock::now() - waiting;
    writer.release();
    int status = -1;
    const std::string out = node.finish(status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(out.ends_with("Command?  "));
    EXPECT_EQ(out.find("Welcome back"), std::string::npos);
    EXPECT_GE(waited, milliseconds(2900));
    EXPECT_LT(waited, milliseconds(4000));
    EXPECT_EQ(read_file(path), placeholder_record());
    EXPECT_EQ(node.err(), "vantrellis: corvane/corvane.dat: a new caller was not stored: locked by "
                          "another program for all of a node's wait\n");
}

TEST(Locks, AnAppendLockHeldTooLongSkipsTheAppendAndTheRunGoesOn)
{
    // A reader that never lets go: the node searches beside it, waits about
    // three seconds to append and then goes on without storing.
    TempDir shared;
    write_file(shared / "corvane.dat", placeholder_record());
    HeldLock reader(shared / "corvane.dat", LOCK_SH);
    const auto start = Clock::now();
    Node node(shared.path(), "Ann");
    EXPECT_TRUE(node.ended_within(20000)) << "the node stalled";
    const auto took = Clock::now() - start;
    EXPECT_EQ(read_file(shared / "corvane.dat"), placeholder_record());
    reader.release();
    int status = -1;
    const std::string out = node.finish(status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(out.ends_with("Command?  "));
    EXPECT_GE(took, milliseconds(2900));
    EXPECT_LT(took, milliseconds(30000));
}

TEST(Locks, TwoNodesAppendingAtOnceEachJudgeTheFileAsTheOtherLeftIt)
{
    // Both nodes search while a reader keeps appends out, so both see the
    // same file; the second to append must see what the first one did.
    const std::string whole = placeholder_record();
    const struct {
        const char* what;
        std::string a, b, before;
        std::string kept;  // the old bytes and any padding, then the records
        int records;
    } cases[] = {
        {"the same new caller twice", "Twin", "Twin", whole, whole, 1},
        {"two callers on a torn tail", "Ann", "Bob", whole + "torn",
         whole + "torn" + std::string(870, '\0'), 2},
        {"two callers on a final Ctrl-Z", "Ann", "Bob", whole + "\x1a", whole, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir shared;
        write_file(shared / "corvane.dat", c.before);
        auto reader = std::make_unique<HeldLock>(shared / "corvane.dat", LOCK_SH);
        Node a(shared.path(), c.a), b(shared.path(), c.b);
        ASSERT_TRUE(a.storing_within(5000, shared / "corvane.dat"));
        ASSERT_TRUE(b.storing_within(5000, shared / "corvane.dat"));
        reader.reset();
        int sa = -1, sb = -1;
        a.finish(sa);
        b.finish(sb);
        EXPECT_EQ(sa, 0);
        EXPECT_EQ(sb, 0);
        const std::string file = read_file(shared / "corvane.dat");
        ASSERT_EQ(file.size(), c.kept.size() + 874u * static_cast<std::size_t>(c.records));
        EXPECT_EQ(file.substr(0, c.kept.size()), c.kept);
        const std::string added = file.substr(c.kept.size());
        EXPECT_EQ(count_named(added, c.a) + (c.a == c.b ? 0 : count_named(added, c.b)),
                  c.records);
        EXPECT_EQ(count_named(added, c.a), 1);
    }
}

TEST(Locks, ANewFilePutInPlaceWhileANodeWaitsIsTheOneJudgedAndAppendedTo)
{
    // A sysop's tool writes a new file and renames it over the old one,
    // holding the old one's lock, while a node waits to append.
    const std::string whole = placeholder_record();
    const struct {
        const char* what;
        std::string new_file;
        std::string after;  // the new file afterwards, but for the record
        bool stored;
    } cases[] = {
        {"caller not there", whole + placeholder_record("Bob"), whole + placeholder_record("Bob"),
         true},
        {"caller there by now", whole + placeholder_record("Ann"), whole + placeholder_record("Ann"),
         false},
        {"new file ends torn", whole + "torn", whole + "torn" + std::string(870, '\0'), true},
        {"new file ends in a Ctrl-Z", placeholder_record("Bob") + "\x1a", placeholder_record("Bob"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir shared;
        const std::string path = shared / "corvane.dat";
        write_file(path, whole);
        ::link(path.c_str(), (shared / "old").c_str());  // to look at afterwards
        auto tool = std::make_unique<HeldLock>(path, LOCK_SH);
        Node node(shared.path(), "Ann");
        ASSERT_TRUE(node.storing_within(5000, path));
        write_file(shared / "corvane.new", c.new_file);
        ASSERT_EQ(::rename((shared / "corvane.new").c_str(), path.c_str()), 0);
        tool.reset();
        int status = -1;
        node.finish(status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(read_file(shared / "old"), whole) << "the old file was appended to";
        const std::string file = read_file(path);
        EXPECT_EQ(file.substr(0, c.after.size()), c.after);
        EXPECT_EQ(file.size(), c.after.size() + (c.stored ? 874 : 0));
        EXPECT_EQ(count_named(file.substr(c.after.size()), "Ann"), c.stored ? 1 : 0);
    }
}

TEST(Locks, AFileThatCanBeWrittenButNotReadIsNeverAppendedTo)
{
    // As root, permission bits do not stop reads, so the game runs as an
    // unprivileged user here.
    Board board(door_file("Ann"));
    const std::string path = board.data_file();
    write_file(path, placeholder_record());
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(root ? ::chown(path.c_str(), 65534, 65534) : 0, 0);
    ::chmod(path.c_str(), 0200);
    // Readable after all by that user, the test would prove nothing.
    Command peek;
    peek.program = "/bin/cat";
    peek.args = {path};
    peek.user = 65534;
    ASSERT_NE(run(peek).status, 0) << "the file is readable";
    Command game = game_command(board.dir(), "yq");
    game.own_session = false;
    game.user = 65534;
    EXPECT_EQ(run(game).status, 0);
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(read_file(path), placeholder_record());
}

}  // namespace
}  // namespace vantrellis::testing
