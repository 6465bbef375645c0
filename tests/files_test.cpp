// The base every program links: the refusal line, the escaping, the EINTR
// retry and the file put in place whole.
#include "files/escape.h"
#include "files/find_name.h"
#include "files/new_file.h"
#include "files/path_parts.h"
#include "files/refusal.h"
#include "files/retry.h"
#include "support/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vantrellis {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Table-driven cases check the pure helpers, and the NewFileTest fixture then checks a file built
// under a temporary name and renamed into place. The fixture gives each test a fresh directory
// holding an old chain.txt. A NewFile is judged mostly by what another reader of that directory
// would see: the old contents until commit(), the new ones after it, and no temporary name once
// the object is gone. Failures arrive as a thrown Refusal, whose error, path or message is
// compared.
TEST(EscapeBytes, ControlBytesAndBackslashOnly)
{
    // The rows sit on the edges of the rule: 0x1F is escaped and 0x20 is not, 0x7E is not and 0x7F
    // is, and bytes from 0x80 up pass through. A backslash is doubled so that a typed \x1B cannot
    // be mistaken for an escaped byte.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"/sbbs/node1/DOOR32.SYS", "/sbbs/node1/DOOR32.SYS"},
        {"a\\b", "a\\\\b"},
        {"\x1b[2J", "\\x1B[2J"},
        {"line\nnext\r", "line\\x0Anext\\x0D"},
        {std::string("\0\x1f\x20", 3), "\\x00\\x1F "},
        {"\x7e\x7f", "~\\x7F"},
        {"\x80\xe9\xff", "\x80\xe9\xff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escape_bytes(c.in), c.out) << c.out;
}

TEST(Refusal, OneLineLeavingOutEmptyParts)
{
    // The path is escaped inside the message, so a newline in a file name cannot split the line.
    // An error of 0 adds no system text, and an empty path leaves no stray colon.
    const struct {
        Refusal refusal;
        std::string line;
    } cases[] = {
        {{"cannot open", "/a\nb", ENOENT}, "cannot open: /a\\x0Ab: No such file or directory"},
        {{"no data directory", "/d", 0}, "no data directory: /d"},
        {{"cannot read", "", EIO}, "cannot read: Input/output error"},
        {{"usage: vantrellis-door DROP [DATA_DIR]", "", 0}, "usage: vantrellis-door DROP [DATA_DIR]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.refusal.message(), c.line);
}

TEST(RetryOnEintr, AgainOnlyAfterEintr)
{
    // The 0 after a final error is bait: a retry on EAGAIN would reach it and show up as 2 calls
    // and a result of 7, instead of running off the end of the vector.
    const struct {
        std::vector<int> errors;  // one per call; 0 means the call succeeds
        int calls;
        int result;
    } cases[] = {
        {{0}, 1, 7},
        {{EINTR, EINTR, 0}, 3, 7},
        {{EAGAIN, 0}, 1, -1},
        {{EINTR, EIO, 0}, 2, -1},
    };
    for (const auto& c : cases) {
        int calls = 0;
        const int result = retry_on_eintr([&] {
            const int error = c.errors[static_cast<std::size_t>(calls++)];
            errno = error;
            return error == 0 ? 7 : -1;
        });
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(result, c.result);
    }
}

TEST(SameIgnoringCase, AsciiLettersOnly)
{
    // NUL is compared like other bytes, not as an end. OR-ing 0x20 into it gives a space, so the
    // "GR" row with a NUL also catches a careless fold.
    const struct {
        std::string a;
        std::string b;
        bool same;
    } cases[] = {
        {"CHAIN.TXT", "chain.txt", true},
        {"Door32.Sys", "door32.sys", true},
        {"", "", true},
        {"chain.txt", "chain.tx", false},
        {"@[\\]^", "`{|}~", false},  // a fold by 0x20 would join these
        {"\xc9", "\xe9", false},       // no code page: only ASCII letters fold
        {std::string("GR\0", 3), "GR ", false},
        {std::string("G\0", 2), "GR", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_ignoring_case(c.a, c.b), c.same) << escape_bytes(c.a) << " " << c.b;
}

TEST(JoinPath, OneSlashAndNoneForTheCurrentDirectory)
{
    const struct {
        std::string dir;
        std::string name;
        std::string path;
    } cases[] = {
        {"/sbbs/node1", "DOOR32.SYS", "/sbbs/node1/DOOR32.SYS"},
        {"/sbbs/node1/", "DOOR32.SYS", "/sbbs/node1/DOOR32.SYS"},
        {".", "chain.txt", "chain.txt"},
        {"/", "vantrellis-run", "/vantrellis-run"},
        {"corvane", "corvane.dat", "corvane/corvane.dat"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(join_path(c.dir, c.name), c.path);
        char fits[64];
        // The buffer form counts the terminator in the size: "/vantrellis-run" has 15 characters,
        // so a size of 16 succeeds and 15 is refused.
        ASSERT_TRUE(join_path(c.dir, c.name, fits, c.path.size() + 1));
        EXPECT_EQ(std::string(fits), c.path);
        EXPECT_FALSE(join_path(c.dir, c.name, fits, c.path.size())) << c.path;
    }
}

// Sorted because directory order is unspecified. Names starting with a dot are listed too, so a
// leftover temporary file cannot hide.
std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class NewFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir_fd, 0);
        write_file(dir / "chain.txt", "old");
    }
    void TearDown() override { ::close(dir_fd); }

    NewFilePlace place(const std::string& name = "chain.txt", const std::string& temp = {}) const
    {
        return {dir_fd, name, dir / name, temp};
    }

    TempDir dir;
    // TearDown runs even after SetUp fails, and close(-1) then merely returns an error.
    int dir_fd = -1;
};

TEST_F(NewFileTest, CommittedFileIsWholeAndAloneWithTheUsualMode)
{
    // The umask is fixed so that the expected mode is known (0666 less 022 is 0644), and put back
    // because it belongs to the whole process.
    const mode_t mask = ::umask(022);
    {
        NewFile file(place());
        file.write("1\r\nZed ");
        // Until the rename readers see the old file; the new one is beside it.
        EXPECT_EQ(read_file(dir / "chain.txt"), "old");
        EXPECT_EQ(names_in(dir.path()).size(), 2U);
        file.write("Kappa\r\n");
        file.commit(Durable::yes);
    }
    ::umask(mask);
    EXPECT_EQ(read_file(dir / "chain.txt"), "1\r\nZed Kappa\r\n");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"chain.txt"});
    struct stat st;
    ASSERT_EQ(::stat((dir / "chain.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644U);
}

TEST_F(NewFileTest, DestroyedBeforeCommitLeavesNoTemporaryName)
{
    {
        NewFile file(place());
        file.write("half");
    }
    {
        // The target need not exist, since a symbolic link stores only its text.
        NewFile link = NewFile::link(place("corvane"), "/var/games/vantrellis");
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"chain.txt"});
    EXPECT_EQ(read_file(dir / "chain.txt"), "old");
}

// The limit and the signal setting apply to a whole process, so a child takes them and reports by
// exit code: 0 for the expected refusal, 2 for a different one, 1 if nothing was thrown.
TEST_F(NewFileTest, AFailedWriteLeavesNothing)
{
    // A file-size limit makes the write fail, as a full disk would.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Only four of the ten bytes fit. With SIGXFSZ ignored, writing past the limit gives EFBIG
        // instead of killing the child.
        const rlimit small{4, 4};
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
        // Unwinding destroys the NewFile before the handler runs, so its cleanup is done by the
        // time of _exit, which itself runs no destructors and leaves the fixture to the parent.
        try {
            NewFile file(place());
            file.write("0123456789");
            file.commit();
        } catch (const Refusal& r) {
            ::_exit(r.error == EFBIG && r.path == dir / "chain.txt" ? 0 : 2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"chain.txt"});
    EXPECT_EQ(read_file(dir / "chain.txt"), "old");
}

TEST_F(NewFileTest, AFailedRenameIsARefusalAndLeavesNothing)
{
    // A regular file cannot be renamed over a directory, so the temporary file is made normally
    // and the failure comes at the final step.
    ASSERT_EQ(::mkdir((dir / "taken").c_str(), 0755), 0);
    write_file(dir / "taken/inside", "x");
    try {
        NewFile file(place("taken"));
        file.write("new");
        file.commit();
        ADD_FAILURE() << "renamed over a directory";
    } catch (const Refusal& r) {
        EXPECT_EQ(r.message(), "cannot write: " + (dir / "taken") + ": Is a directory");
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"chain.txt", "taken"}));
    EXPECT_EQ(read_file(dir / "taken/inside"), "x");
}

TEST_F(NewFileTest, LinksAreReplacedNeverFollowed)
{
    TempDir elsewhere;
    write_file(elsewhere / "target", "keep");
    ASSERT_EQ(::symlink((elsewhere / "target").c_str(), (dir / "planted").c_str()), 0);

    // A temporary name that is already taken, even by a link, is refused.
    try {
        NewFile file(place("chain.txt", "planted"));
        ADD_FAILURE() << "opened an existing name";
    } catch (const Refusal& r) {
        EXPECT_EQ(r.error, EEXIST);
    }
    // The final name a link: the link is replaced, its target kept.
    NewFile file(place("planted"));
    file.write("new");
    file.commit();
    EXPECT_EQ(read_file(elsewhere / "target"), "keep");
    struct stat st;
    // lstat looks at the name itself; stat would follow a surviving link and report its target as
    // a regular file.
    ASSERT_EQ(::lstat((dir / "planted").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(read_file(dir / "planted"), "new");
}

TEST_F(NewFileTest, ALinkIsRepointedByRename)
{
    // The first pass creates the link and the second replaces it, which a plain symlink() call
    // would refuse with EEXIST.
    for (const std::string target : {"/first/data", "/second/data"}) {
        NewFile link = NewFile::link(place("corvane"), target);
        EXPECT_EQ(link.fd(), -1);
        link.commit();
        // readlink adds no terminator, so the zeroed array and the byte held back supply it.
        char read[64] = {};
        ASSERT_GT(::readlink((dir / "corvane").c_str(), read, sizeof read - 1), 0);
        EXPECT_EQ(std::string(read), target);
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"chain.txt", "corvane"}));
}

TEST_F(NewFileTest, FreshNamesDifferAndTheCallersNameIsKept)
{
    NewFile a(place());
    NewFile b(place());
    NewFile c(place("corvane.dat", "corvane.dat.new"));
    EXPECT_NE(a.temp_name(), b.temp_name());
    EXPECT_EQ(a.temp_name().rfind(".chain.txt.", 0), 0U);
    EXPECT_EQ(c.temp_name(), "corvane.dat.new");
    // The old chain.txt and three temporary files, as none of the three objects has been committed
    // or destroyed yet.
    EXPECT_EQ(names_in(dir.path()).size(), 4U);
}

}  // namespace
}  // namespace vantrellis
