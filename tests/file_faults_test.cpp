// Faults of the file system that a disk does not give on demand (a short
// read, a full disk, a failed flush, a failed rename), put into the file
// calls of the sysop's tool and of the launcher in process: what each then
// says, with what status, and what it leaves on disk.
#include "console/board_log.h"
#include "console/caller_fds.h"
#include "door/door_file.h"
#include "files/open_fd.h"
#include "files/path_parts.h"
#include "files/refusal.h"
#include "launch/node_files.h"
#include "launch/run_dir.h"
#include "records/person.h"
#include "records/store_rule.h"
#include "store/append.h"
#include "store/data_file.h"
#include "records/text_codec.h"
#include "support/file_faults.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"
#include "sysop/player_file.h"
#include "sysop/players_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vantrellis::testing {
namespace {

// A backup is named by the time of its change: each
// ".YYYYMMDD-HHMMSS[-N].bak" in `text` as ".TIME.bak".
std::string timeless(std::string text)
{
    const auto digits = [&text](std::size_t at, std::size_t count) {
        return at + count <= text.size() &&
               std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                           text.begin() + static_cast<std::ptrdiff_t>(at + count),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    for (std::size_t at = 0; (at = text.find('.', at)) != std::string::npos; ++at) {
        if (!digits(at + 1, 8) || text.compare(at + 9, 1, "-") != 0 || !digits(at + 10, 6))
            continue;
        std::size_t end = at + 16;
        if (text.compare(end, 1, "-") == 0)
            for (++end; digits(end, 1); ++end) {
            }
        if (text.compare(end, 4, ".bak") == 0)
            text.replace(at, end - at, ".TIME");
    }
    return text;
}

struct ToolRun {
    std::string out;
    std::string err;
    int status = -1;
};

// `vantrellis-players -d DIR ARGS` in process, with the file calls in place
// then; DIR in what it says is written "DIR".
ToolRun run_tool(const TempDir& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> words{"vantrellis-players", "-d", dir.path()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = pointers(words);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    ToolRun r;
    r.status = players_tool(static_cast<int>(words.size()), argv.data());
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    for (std::string* text : {&r.out, &r.err}) {
        for (std::size_t at; (at = text->find(dir.path())) != std::string::npos;)
            text->replace(at, dir.path().size(), "DIR");
        *text = timeless(*text);
    }
    return r;
}

// The text without its last line.
std::string all_but_last_line(const std::string& text)
{
    const std::size_t end = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// The data directory as it stands: every entry (type, mode, owner, bytes)
// and the player file's inode and bytes, however long.
struct DirState {
    std::map<std::string, std::string> entries;
    ino_t inode = 0;
    std::string bytes;
};

DirState state_of(const TempDir& dir)
{
    struct stat st {};
    ::lstat((dir / "corvane.dat").c_str(), &st);
    return {snapshot(dir.path()), st.st_ino, read_file(dir / "corvane.dat")};
}

// The file bytes of a record, under the byte rule the game writes by.
std::string stored(const std::string& record)
{
    std::string out(2 * record.size(), '\0');
    out.resize(encode_text(reinterpret_cast<const unsigned char*>(record.data()), record.size(),
                           reinterpret_cast<unsigned char*>(out.data())));
    return out;
}

// A caller whose first free answer runs over two lines: CR LF in the file.
std::string two_line_answer(const std::string& name)
{
    std::string r = caller_record(name);
    const std::string answer = "over\ntwo lines";
    r.replace(offsetof(person, ans1), answer.size() + 1, answer + '\0');
    return stored(r);
}

// The placeholder, then `callers` callers, Ann among them; every third
// one's answer in two lines when `line_breaks`.
std::string player_file(std::size_t callers, bool line_breaks)
{
    std::string file = placeholder_record();
    for (std::size_t i = 0; i < callers; ++i) {
        const std::string name = i == callers / 2 ? "Ann" : "Caller " + std::to_string(i);
        file += line_breaks && i % 3 == 0 ? two_line_answer(name) : caller_record(name);
    }
    return file;
}

// More than the tool's 256 KiB write buffer, once Ann is gone.
const std::string over_a_write = player_file(320, false);
// More than one read block of the tool's (128 KiB: the game's reader's).
const std::string few_blocks = player_file(200, false);
const std::string few_blocks_broken_lines = player_file(200, true);
const std::string small = player_file(3, false);
const std::string torn = player_file(3, true) + "torn";
// A 0x1A in the first read block, more than a block after it.
const std::string behind_a_mark = player_file(3, false) + "\x1a" + few_blocks;

ToolRun clean_run(const std::string& file, const std::vector<std::string>& args, std::string* after,
                  int* preads = nullptr)
{
    TempDir dir;
    write_file(dir / "corvane.dat", file);
    const FileFaults counted;
    const ToolRun r = run_tool(dir, args);
    if (preads)
        *preads = counted.made(Call::pread);
    *after = read_file(dir / "corvane.dat");
    return r;
}

// A run of the tool: what it is, on which file, with which arguments.
struct ToolCase {
    const char* what;
    const std::string& file;
    std::vector<std::string> args;
};

TEST(ToolFileFaults, ShortReadsOfThePlayerFileAreReadOnAndChangeNothingOfWhatItDoes)
{
    // A read may give fewer bytes than asked, and the rest at the next
    // read (a signal, a network file system): at any one read of the run,
    // and at every one.
    const ToolCase cases[] = {
        {"list", few_blocks, {"list"}},
        {"list --tsv, answers over two lines", few_blocks_broken_lines, {"list", "--tsv"}},
        {"check, answers over two lines", few_blocks_broken_lines, {"check"}},
        {"check, a torn end", torn, {"check"}},
        {"remove, answers over two lines", few_blocks_broken_lines, {"remove", "--yes", "Ann"}},
        {"repair, a torn end", torn, {"repair", "--yes"}},
    };
    for (const auto& c : cases) {
        std::string clean_after;
        int preads = 0;
        const ToolRun clean = clean_run(c.file, c.args, &clean_after, &preads);
        ASSERT_LE(clean.status, 1) << c.what << ": " << clean.err;
        ASSERT_GT(preads, 0) << c.what;
        std::vector<Fault> faults;
        for (int n = 1; n <= preads; ++n)
            faults.push_back({Call::pread, n, 0, 100});
        faults.push_back({Call::pread, 1, 0, 100, true});
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(c.what) + ", short read " + std::to_string(fault.nth) +
                         (fault.lasting ? " and on" : ""));
            TempDir dir;
            write_file(dir / "corvane.dat", c.file);
            const FileFaults short_read({fault});
            const ToolRun r = run_tool(dir, c.args);
            EXPECT_GT(short_read.injected(), 0);
            EXPECT_EQ(r.err, clean.err);
            EXPECT_EQ(r.status, clean.status);
            EXPECT_TRUE(r.out == clean.out) << r.out.substr(0, 400);
            EXPECT_TRUE(read_file(dir / "corvane.dat") == clean_after);
        }
    }
}

TEST(ToolFileFaults, AFailedReadOfThePlayerFileIsOneLineStatusTwoAndChangesNothing)
{
    // What lies past the failed read is unknown: no listing, verdict or
    // new file is made from the bytes before it.  Every read of the run in
    // turn: the scans, the digest of the bytes after the last whole record,
    // and what is read again under the lock.
    const ToolCase cases[] = {
        {"list", few_blocks, {"list"}},
        {"check, answers over two lines", few_blocks_broken_lines, {"check"}},
        {"remove", few_blocks, {"remove", "--yes", "Ann"}},
        {"repair, a torn end", torn, {"repair", "--yes"}},
        // The game reads nothing after a 0x1A; the tool reads on.
        {"check, records after a 0x1A", behind_a_mark, {"check"}},
        {"repair, records after a 0x1A", behind_a_mark, {"repair", "--yes"}},
    };
    for (const auto& c : cases) {
        std::string clean_after;
        int preads = 0;
        const ToolRun clean = clean_run(c.file, c.args, &clean_after, &preads);
        ASSERT_LE(clean.status, 1) << c.what << ": " << clean.err;
        ASSERT_GT(preads, 1) << c.what;
        for (int n = 1; n <= preads; ++n) {
            SCOPED_TRACE(std::string(c.what) + ", read " + std::to_string(n) + " of " +
                         std::to_string(preads) + " fails");
            TempDir dir;
            write_file(dir / "corvane.dat", c.file);
            const DirState before = state_of(dir);
            ToolRun r;
            {
                const FileFaults faults({{Call::pread, n, EIO}});
                r = run_tool(dir, c.args);
                EXPECT_EQ(faults.injected(), 1);
            }
            EXPECT_EQ(r.err, "vantrellis-players: cannot read: DIR/corvane.dat: Input/output error\n");
            EXPECT_EQ(r.status, 2);
            EXPECT_TRUE(clean.out.starts_with(r.out)) << r.out.substr(0, 400);
            const DirState after = state_of(dir);
            EXPECT_EQ(after.entries, before.entries);
            EXPECT_EQ(after.inode, before.inode);
            EXPECT_TRUE(after.bytes == before.bytes);
        }
    }
}

TEST(ToolFileFaults, AFailedReadOfAListingIsOneLineStatusTwoAndNoCountAfterIt)
{
    // list reads the file twice, the widths first: a failure in the first
    // reading lists nothing; one in the second stops the rows where it
    // came, with no count after them, as a failed output would.
    std::string clean_after;
    int preads = 0;
    const ToolRun clean = clean_run(few_blocks, {"list"}, &clean_after, &preads);
    ASSERT_EQ(clean.status, 0) << clean.err;
    ASSERT_GE(preads, 4);  // two readings of two blocks or more
    for (const int nth : {1, preads / 2, preads / 2 + 1, preads}) {
        SCOPED_TRACE("a failed read " + std::to_string(nth) + " of " + std::to_string(preads));
        TempDir dir;
        write_file(dir / "corvane.dat", few_blocks);
        const FileFaults failed({{Call::pread, nth, EIO}});
        const ToolRun r = run_tool(dir, {"list"});
        EXPECT_EQ(failed.injected(), 1);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "vantrellis-players: cannot read: DIR/corvane.dat: Input/output error\n");
        EXPECT_TRUE(clean.out.starts_with(r.out));
        EXPECT_LT(r.out.size(), clean.out.size());
        if (nth <= preads / 2) {
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(read_file(dir / "corvane.dat"), few_blocks);
    }
}

TEST(ToolFileFaults, AFailureWhileTheNewFileIsMadeIsOneLineStatusTwoAndChangesNothing)
{
    const std::string cannot_write = "vantrellis-players: cannot write: DIR/corvane.dat.new: ";
    const std::string full = "No space left on device\n";
    const std::string io = "Input/output error\n";
    const std::vector<std::string> remove_ann{"remove", "--yes", "Ann"};
    const struct {
        const char* what;
        const std::string& file;
        std::vector<std::string> args;
        std::vector<Fault> faults;
        std::string err;
        bool said_first;  // what changes was said before the failure
    } cases[] = {
        {"a full disk at the first write", small, remove_ann, {{Call::write, 1, ENOSPC}},
         cannot_write + full, false},
        {"a write that takes part, then a full disk", small, remove_ann,
         {{Call::write, 1, 0, 1000}, {Call::write, 2, ENOSPC, 0, true}}, cannot_write + full, false},
        {"a write that takes nothing", small, remove_ann, {{Call::write, 1, 0, 0}},
         cannot_write + full, false},
        {"a full disk at the second buffer's write", over_a_write, remove_ann,
         {{Call::write, 2, ENOSPC, 0, true}}, cannot_write + full, false},
        {"a full disk in a repair", torn, {"repair", "--yes"}, {{Call::write, 1, ENOSPC}},
         cannot_write + full, false},
        {"the new file's flush to disk fails", small, remove_ann,
         {{Call::fsync, 1, EIO, 0, false, On::file}}, cannot_write + io, false},
        {"the new file's flush finds the disk full", small, remove_ann,
         {{Call::fsync, 1, ENOSPC, 0, false, On::file}}, cannot_write + full, false},
        {"its flush under the lock fails", small, remove_ann,
         {{Call::fsync, 2, EIO, 0, false, On::file}}, cannot_write + io, true},
        {"the rename into place fails, after the backup was kept", small, remove_ann,
         {{Call::renameat, 1, EIO}}, cannot_write + io, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string clean_after;
        const ToolRun clean = clean_run(c.file, c.args, &clean_after);
        ASSERT_EQ(clean.status, 0) << clean.err;
        ASSERT_NE(clean_after, c.file);
        TempDir dir;
        write_file(dir / "corvane.dat", c.file);
        const DirState before = state_of(dir);
        ToolRun r;
        {
            const FileFaults faults(c.faults);
            r = run_tool(dir, c.args);
            EXPECT_GT(faults.injected(), 0);
        }
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, c.said_first ? all_but_last_line(clean.out) : "");
        const DirState after = state_of(dir);
        EXPECT_EQ(after.entries, before.entries);
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_TRUE(after.bytes == before.bytes);
    }
}

TEST(ToolFileFaults, AFailedFlushOfTheDirectoryIsSaidOnceTheFileIsReplaced)
{
    // The new file is in place by then, and nodes may be writing to it:
    // the change stands, and the line says what was not made sure of.
    const std::vector<std::string> args{"remove", "--yes", "Ann"};
    std::string clean_after;
    const ToolRun clean = clean_run(small, args, &clean_after);
    ASSERT_EQ(clean.status, 0) << clean.err;
    TempDir dir;
    write_file(dir / "corvane.dat", small);
    const ino_t old = state_of(dir).inode;
    ToolRun r;
    {
        const FileFaults faults({{Call::fsync, 1, EIO, 0, false, On::directory}});
        r = run_tool(dir, args);
        EXPECT_EQ(faults.injected(), 1);
    }
    EXPECT_EQ(r.err, "vantrellis-players: the directory could not be flushed to disk: "
                     "DIR/corvane.dat: Input/output error\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, clean.out);
    EXPECT_EQ(read_file(dir / "corvane.dat"), clean_after);
    const std::map<std::string, std::string> now = snapshot(dir.path());
    ASSERT_EQ(now.size(), 2u);
    const std::string backup = std::prev(now.end())->first;
    EXPECT_EQ(r.out.substr(r.out.rfind("Done:")),
              "Done: DIR/corvane.dat replaced; the old file is DIR/corvane.dat.TIME.bak.\n");
    EXPECT_EQ(read_file(dir.path() + backup), small);
    struct stat st {};
    ASSERT_EQ(::lstat((dir.path() + backup).c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, old);  // the old file itself
}

// The launcher's run directory in a node directory of a test's own.
struct Node {
    TempDir node;
    TempDir data;
    const std::string shown = join_path(node.path(), run_dir_name);
    OpenFd prepare(const std::string& chain) const
    {
        const OpenFd fd(::open(node.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return prepare_run_dir(fd.get(), shown, data.path(), chain);
    }
};

TEST(LauncherFileFaults, AChainTxtThatCannotBeWrittenLeavesTheNodeDirectoryAsItWas)
{
    const std::string full = "No space left on device";
    const struct {
        const char* what;
        std::vector<Fault> faults;
        std::string reason;
    } cases[] = {
        {"a full disk", {{Call::write, 1, ENOSPC}}, full},
        {"a write that takes part, then a full disk",
         {{Call::write, 1, 0, 100}, {Call::write, 2, ENOSPC, 0, true}}, full},
        // The first rename puts the link to the data directory in place.
        {"its rename into place fails", {{Call::renameat, 2, EIO}}, "Input/output error"},
    };
    for (const auto& c : cases) {
        for (const bool reused : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (reused ? ", a run directory used before" : ""));
            const Node n;
            if (reused)
                n.prepare(door_file("Bob"));
            const std::map<std::string, std::string> before = snapshot(n.node.path());
            std::string message;
            {
                const FileFaults faults(c.faults);
                try {
                    n.prepare(door_file("Ann"));
                } catch (const Refusal& r) {
                    message = r.message();
                }
                EXPECT_GT(faults.injected(), 0);
            }
            EXPECT_EQ(message, "cannot write: " + n.shown + "/chain.txt: " + c.reason);
            EXPECT_EQ(snapshot(n.node.path()), before);
        }
    }
    // Without a fault the same calls make it.
    const Node n;
    n.prepare(door_file("Ann"));
    EXPECT_EQ(read_file(n.shown + "/chain.txt"), door_file("Ann"));
}

// What the game's search of the file at `path` for `name` finds and sees,
// with the file calls in place then.
struct Search {
    int found = 0;
    person p{};
    SearchResult seen;
};

Search search(const std::string& path, const char* name)
{
    Search s;
    DataFile df;
    if (df.opendatafile(path.c_str(), "r")) {
        s.found = df.findperson(name, s.p);
        s.seen = df.seen();
    }
    return s;
}

TEST(GameFileFaults, ShortReadsOfThePlayerFileFindWhatWholeReadsFind)
{
    // The search reads on after a short read, at any one read and at
    // every one: the same record found, the same end seen.
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    for (const std::string& file : {few_blocks_broken_lines, torn}) {
        write_file(path, file);
        for (const char* name : {"Ann", "Caller 199", "Caller 2", "Nobody"}) {
            SCOPED_TRACE(name);
            int reads = 0;
            Search clean;
            {
                const FileFaults counted;
                clean = search(path, name);
                reads = counted.made(Call::read);
            }
            ASSERT_GT(reads, 0);
            ASSERT_NE(clean.seen.file.inode, 0u);
            std::vector<Fault> faults;
            for (int n = 1; n <= reads; ++n)
                faults.push_back({Call::read, n, 0, 333});
            faults.push_back({Call::read, 1, 0, 333, true});
            for (const Fault& fault : faults) {
                SCOPED_TRACE("short read " + std::to_string(fault.nth) + (fault.lasting ? " and on" : ""));
                const FileFaults short_read({fault});
                const Search s = search(path, name);
                EXPECT_GT(short_read.injected(), 0);
                EXPECT_EQ(s.found, clean.found);
                EXPECT_EQ(std::memcmp(s.p.bytes(), clean.p.bytes(), person_size), 0);
                EXPECT_EQ(s.seen.end, clean.seen.end);
                EXPECT_EQ(s.seen.size, clean.seen.size);
                EXPECT_EQ(s.seen.torn_bytes, clean.seen.torn_bytes);
                EXPECT_EQ(s.seen.whole_end, clean.seen.whole_end);
                EXPECT_EQ(s.seen.file, clean.seen.file);
            }
        }
    }
}

TEST(GameFileFaults, AnOpenOrExaminationThatFailsIsToldWithItsOwnError)
{
    // A call that fails on the player file is said as itself by the
    // game's start-up, by its storing of a caller and by the tool (a
    // 32-bit build meets EOVERFLOW at a file past 2 GiB), never taken for
    // a file of another kind.
    TempDir dir;
    const std::string path = dir / "corvane.dat";
    write_file(path, small);
    const std::string reason = std::strerror(EOVERFLOW);
    const Search clean = search(path, "Nobody");
    ASSERT_EQ(clean.seen.end, EndAsRead::whole);
    const std::string record = caller_record("Nobody");
    const person& nobody = *reinterpret_cast<const person*>(record.data());
    const struct {
        const char* what;
        Fault fault;
        bool at_start_up;  // the start-up's one open meets it too
    } cases[] = {
        {"the open", {Call::open, 1, EOVERFLOW}, true},
        {"the examination of the file opened", {Call::fstat, 1, EOVERFLOW, 0, false, On::file}, true},
        {"the examination once locked", {Call::fstat, 2, EOVERFLOW, 0, false, On::file}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.at_start_up) {
            const FileFaults faults({c.fault});
            DataFile df;
            EXPECT_FALSE(df.opendatafile(path.c_str(), "r"));
            EXPECT_EQ(df.open_failure().said(), "cannot open or create it: " + reason);
            EXPECT_EQ(faults.injected(), 1);
        }
        {
            const FileFaults faults({c.fault});
            Failure why;
            EXPECT_FALSE(append_new_caller(path.c_str(), clean.seen, nobody, &why));
            EXPECT_EQ(why.said(), "cannot open it for writing: " + reason);
            EXPECT_EQ(faults.injected(), 1);
        }
        {
            const FileFaults faults({c.fault});
            LockedFile tool;
            try {
                tool.open(path, LockKind::exclusive);
                ADD_FAILURE() << "opened";
            } catch (const Refusal& r) {
                EXPECT_EQ(r.message(), "cannot open: " + path + ": " + reason);
            }
            EXPECT_EQ(faults.injected(), 1);
        }
        EXPECT_EQ(read_file(path), small);
    }
}

TEST(GameFileFaults, TheBoardsLogAndTheGuardOfClosedDescriptorsGoThroughTheFileCalls)
{
    // In a child, whose standard descriptors may be changed: standard
    // error a file, as a board's log most often is.
    TempDir dir;
    const std::string log = dir / "board.log";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) != STDERR_FILENO)
            ::_exit(100);
        int wrong = 0;
        {
            const FileFaults counted;
            tell_board("one line");
            wrong |= counted.made(Call::write) == 1 ? 0 : 1;
        }
        {
            const FileFaults full({{Call::write, 1, ENOSPC}});
            tell_board("lost");
            wrong |= full.injected() == 1 ? 0 : 2;
        }
        ::close(STDIN_FILENO);
        {
            const FileFaults counted;
            guard_standard_descriptors();
            wrong |= counted.made(Call::open) == 1 && ::fcntl(STDIN_FILENO, F_GETFD) >= 0 ? 0 : 4;
        }
        ::_exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the log line's write, 2: its fault, 4: the guard's open";
    EXPECT_EQ(read_file(log), "one line\n");
}

TEST(SmallFileFaults, ShortReadsOfADropFileAndOfTheDoorFileAreReadOn)
{
    // The launcher's reading of the board's drop file and the game's of
    // its chain.txt, a few bytes a read.
    TempDir dir;
    const std::string path = dir / "chain.txt";
    const std::string chain = door_file("Ann Example", 42, 'F', "1");
    write_file(path, chain);
    CallerValues clean{};
    ASSERT_TRUE(read_in_data(path.c_str(), clean));
    ASSERT_STREQ(clean.name, "Ann Example");

    const FileFaults faults({{Call::read, 1, 0, 7, true}});
    EXPECT_EQ(read_small_file(AT_FDCWD, path, path, 65536, false), chain);
    CallerValues v{};
    EXPECT_TRUE(read_in_data(path.c_str(), v));
    EXPECT_STREQ(v.name, clean.name);
    EXPECT_EQ(v.age, 42);
    EXPECT_EQ(v.okansi, 1);
    EXPECT_STREQ(v.curspeed, clean.curspeed);
    EXPECT_EQ(v.comport, clean.comport);
    EXPECT_GT(faults.injected(), 2 * static_cast<int>(chain.size() / 7));
}

TEST(SmallFileFaults, AReadOrExaminationErrorInADropFileIsOneLineOfItsOwnError)
{
    TempDir dir;
    const std::string path = dir / "DOOR32.SYS";
    write_file(path, "0\r\n");
    const struct {
        Fault fault;
        std::string said;
    } cases[] = {
        {{Call::read, 1, EIO}, "cannot read: " + path + ": Input/output error"},
        // Not taken for a file of another kind.
        {{Call::fstat, 1, EOVERFLOW}, "cannot examine: " + path + ": " + std::strerror(EOVERFLOW)},
    };
    for (const auto& c : cases) {
        const FileFaults faults({c.fault});
        try {
            read_small_file(AT_FDCWD, path, path, 65536, false);
            ADD_FAILURE() << "read";
        } catch (const Refusal& r) {
            EXPECT_EQ(r.message(), c.said);
        }
    }
}

}  // namespace
}  // namespace vantrellis::testing
