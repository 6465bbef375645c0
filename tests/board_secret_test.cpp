// A door-server board's secret: which files the door server trusts, and
// the comparison of what a calling board sent.
#include "files/board_secret.h"
#include "files/open_fd.h"
#include "launch/board_secret.h"
#include "sysop/secret_command.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(BoardSecret, OnlyTheSameBytesMatchWhateverTheLengthOrTheByte)
{
    const std::string secret = "Vq3ZkT9aLm2XcP7rWb5NdY8sHe";
    struct Case {
        const char* what;
        std::string sent;
        bool matches;
    };
    const Case cases[] = {
        {"the secret", secret, true},
        {"nothing", "", false},
        {"one byte short", secret.substr(0, secret.size() - 1), false},
        {"one byte too many", secret + "x", false},
        {"the secret twice", secret + secret, false},
        {"another letter at the start", "W" + secret.substr(1), false},
        {"the other letter case", "vq3ZkT9aLm2XcP7rWb5NdY8sHe", false},
        {"a caller's name, as boards without a secret send", "zed", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(secret_matches(secret, c.sent), c.matches) << c.what;
    // Every byte value in every place: only the secret's own byte matches.
    for (std::size_t at = 0; at < secret.size(); ++at)
        for (int b = 0; b < 256; ++b) {
            std::string sent = secret;
            sent[at] = static_cast<char>(b);
            // The expected answer is worked out anew, since b also passes the byte already there:
            // of the 26 * 256 = 6656 strings tried, 26 are the secret itself.
            EXPECT_EQ(secret_matches(secret, sent), sent == secret) << at << " " << b;
        }
    // A secret of bytes 0x01 to 0xFF against itself and its neighbours.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_TRUE(secret_matches(all, all));
    EXPECT_FALSE(secret_matches(all, all.substr(1)));
    // Still 255 bytes long, but with a NUL in front: a comparison that took what was sent as a C
    // string would see nothing there.
    EXPECT_FALSE(secret_matches(all, std::string(1, '\0') + all.substr(1)));
}

// One secret file and what reading it must give. A closed row may leave found null, and the first
// 127 bytes are then expected; an unfit row needs a text, as it goes straight to find().
struct FileCase {
    const char* what;
    // A std::string, so that a row can hold a NUL. That row gives its length, 8, and splits its
    // literal because \0 followed by 123 would be read as the octal escape \012 and a 3.
    std::string bytes;  // the file's bytes
    mode_t mode;
    SecretGate gate;
    const char* found;  // closed: the secret; unfit: in the reason
};

BoardSecret read_in(const std::string& dir)
{
    // O_PATH is enough for a descriptor that just serves as the starting point for lookups in the
    // directory.
    const OpenFd board(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return read_board_secret(board.get());
}

TEST(BoardSecret, TheDoorServerTrustsOnlyItsOwnFileThatNoOneElseMayReadOrWrite)
{
    // The rows mark the limits from both sides: 127 bytes pass and 128 do not, one LF at the end
    // may be there or not, and a single read or write bit for group or others is enough to refuse.
    const FileCase cases[] = {
        {"the tool's file", "Abc123\n", 0600, SecretGate::closed, "Abc123"},
        {"no line end", "Abc123", 0600, SecretGate::closed, "Abc123"},
        {"read only", "Abc123\n", 0400, SecretGate::closed, "Abc123"},
        {"bytes above 127 kept", "\xe9\xff!\n", 0600, SecretGate::closed, "\xe9\xff!"},
        {"127 bytes", std::string(127, 's') + "\n", 0600, SecretGate::closed, nullptr},
        {"readable by the group", "Abc123\n", 0640, SecretGate::unfit, "others may read or write"},
        {"readable by anyone", "Abc123\n", 0604, SecretGate::unfit, "others may read or write"},
        {"writable by the group", "Abc123\n", 0620, SecretGate::unfit, "others may read or write"},
        {"writable by anyone", "Abc123\n", 0602, SecretGate::unfit, "others may read or write"},
        {"empty", "", 0600, SecretGate::unfit, "holds no secret"},
        {"an empty line", "\n", 0600, SecretGate::unfit, "holds no secret"},
        {"128 bytes", std::string(128, 's'), 0600, SecretGate::unfit, "holds no secret"},
        {"two lines", "Abc\n123\n", 0600, SecretGate::unfit, "holds no secret"},
        {"a CR LF", "Abc123\r\n", 0600, SecretGate::unfit, "holds no secret"},
        {"a NUL", std::string("Abc\0" "123\n", 8), 0600, SecretGate::unfit, "holds no secret"},
    };
    for (const FileCase& c : cases) {
        TempDir dir;
        const std::string path = dir / board_secret_name;
        // Written first, then given its mode: in the 0400 row an ordinary user could no longer
        // open the file to write it.
        write_file(path, c.bytes);
        ::chmod(path.c_str(), c.mode);
        const BoardSecret got = read_in(dir.path());
        EXPECT_EQ(got.gate, c.gate) << c.what;
        if (c.gate == SecretGate::closed)
            EXPECT_EQ(got.secret, c.found ? c.found : c.bytes.substr(0, 127)) << c.what;
        else
            EXPECT_NE(got.why.find(c.found), std::string::npos) << c.what << ": " << got.why;
    }
}

TEST(BoardSecret, NoFileLeavesTheBoardOpenAndAnythingElseInItsPlaceIsRefused)
{
    TempDir none;
    EXPECT_EQ(read_in(none.path()).gate, SecretGate::open);

    TempDir linked;
    // The target would pass on its own, 0600 and one line, so it is the link that gets refused.
    write_file(linked / "elsewhere", "Abc123\n");
    ::chmod((linked / "elsewhere").c_str(), 0600);
    ::symlink("elsewhere", (linked / board_secret_name).c_str());
    EXPECT_EQ(read_in(linked.path()).gate, SecretGate::unfit) << "a link";

    TempDir fifo;
    ::mkfifo((fifo / board_secret_name).c_str(), 0600);
    // Opening a FIFO to read waits for a writer unless O_NONBLOCK is given, and none comes here,
    // so a plain open would hang the test.
    EXPECT_EQ(read_in(fifo.path()).gate, SecretGate::unfit) << "a FIFO, not waited on";

    TempDir folder;
    ::mkdir((folder / board_secret_name).c_str(), 0700);
    EXPECT_EQ(read_in(folder.path()).gate, SecretGate::unfit) << "a directory";

    // Stays last: GTEST_SKIP leaves the test, and the cases above have run by then.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs root to make";
    TempDir foreign;
    write_file(foreign / board_secret_name, "Abc123\n");
    ::chmod((foreign / board_secret_name).c_str(), 0600);
    ASSERT_EQ(::chown((foreign / board_secret_name).c_str(), 65534, 65534), 0);
    // Root could read this file whatever its owner, and its mode and contents would pass, so the
    // owner alone decides.
    const BoardSecret got = read_in(foreign.path());
    EXPECT_EQ(got.gate, SecretGate::unfit);
    EXPECT_NE(got.why.find("belongs to user 65534"), std::string::npos) << got.why;
}

TEST(BoardSecret, NewSecretsAreLettersAndDigitsAndDiffer)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string s = new_secret();
        EXPECT_EQ(s.size(), secret_letters);
        EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        })) << s;
        seen.insert(s);
    }
    // A set keeps one of each, so a single repeat would make it 199; with 62 to the power of 26
    // possible secrets, chance would not explain one.
    EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace vantrellis
