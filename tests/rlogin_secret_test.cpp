// The door server's boards with a secret: made by the sysop's tool, sent
// by the calling board in the handshake's client-user field, and what an
// outsider without it is told.
#include "support/board.h"
#include "support/player_records.h"
#include "support/process.h"
#include "support/rlogin_caller.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrellis::testing {
namespace {

// Checks who a board's door server admits once the sysop's tool has given that board a secret. A
// test makes board directories under a temporary root, has the tool write a secret into one, then
// lets callers connect over loopback and compares the bytes received, the exit status, the log and
// the player file. The secret must be made before the calls that depend on it, because a board
// without one takes whatever client-user field arrives. The later tests cover the secret file's
// mode and owner, the tool's failures, and boards served side by side.
const std::string command = "Command?  ";
// The NUL is the byte an rlogin server answers a handshake with. It is built separately because a
// literal starting with \0 would convert to an empty string.
const std::string not_served =
    std::string(1, '\0') + "\r\nThis door server does not serve your board.\r\n";

// A door server's data root with the boards admitted.
struct Root {
    // A board is admitted by having a directory under the root, so a tag left out of the list,
    // such as XYZ, is an unadmitted one.
    explicit Root(const std::vector<std::string>& boards)
    {
        for (const std::string& b : boards)
            ::mkdir((dir / b).c_str(), 0755);
    }
    // Only joins the path and makes nothing, so it can also name a board that does not exist.
    std::string board(const std::string& tag) const { return dir / tag; }
    TempDir dir;
};

// `vantrellis-players -d ROOT/TAG secret ...`: its output, which is the
// secret alone.
Finished tool_secret(const std::string& board, const std::vector<std::string>& more = {})
{
    // Naming the directory with -d keeps run_tool from putting its own "-d corvane" first. Extra
    // words follow the command, as in "-d BOARD secret --off".
    std::vector<std::string> args{"-d", board, "secret"};
    args.insert(args.end(), more.begin(), more.end());
    return run_tool(".", args);
}

std::string made_secret(const std::string& board)
{
    const Finished r = tool_secret(board);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // 26 characters and a line end; the line end is cut off below, since the handshake must carry
    // the secret alone. With empty output the length wraps round and substr still gives an empty
    // string.
    EXPECT_EQ(r.out.size(), 27u) << r.out;
    return r.out.substr(0, r.out.size() - 1);
}

struct Call {
    std::string received;
    bool reset = false;
    int status = -1;
    std::string log;
    bool greeted = false;
};

// One caller of board `tag` whose handshake's client-user field is
// `client`: greeted and gone at once with Q, or turned away.
Call call(const Root& root, const std::string& client, const std::string& tag)
{
    // The last argument is how many seconds the door server waits for a whole handshake.
    InetdLauncher door({"--rlogin", root.dir.path(), "1"});
    // The "y" answers the game's question whether to play, so an admitted caller reaches the
    // command prompt without another exchange.
    door.caller().send(rlogin_handshake(client, "[" + tag + "]Zed Kappa") + "y");
    Call c;
    c.greeted = door.caller().read_until(command, 5000);
    if (c.greeted)
        door.caller().send("q");
    door.caller().read_to_end(5000);
    // Hanging up comes before waiting for the exit, because the door's close may otherwise wait
    // for the caller to go. The log is read after the exit, when it can no longer grow.
    door.caller().hang_up();
    c.received = door.caller().received;
    c.reset = door.caller().reset();
    c.status = door.end_status(5000);
    c.log = door.log();
    return c;
}

TEST(RloginSecret, OnlyTheExactSecretIsServedAndEveryOtherTryIsToldWhatAnUnadmittedTagIsTold)
{
    Root root({"BRD"});
    const std::string secret = made_secret(root.board("BRD"));
    // The right secret under an unadmitted tag gives the reference answer. The checks on it are
    // fatal because each wrong try below is compared with it.
    const Call unadmitted = call(root, secret, "XYZ");
    ASSERT_EQ(unadmitted.received, not_served);
    ASSERT_EQ(unadmitted.status, 1);
    EXPECT_NE(unadmitted.log.find(": a board not admitted here: [XYZ]"), std::string::npos)
        << unadmitted.log;

    std::string high;  // bytes 0x01 to 0xFF; a NUL would end the field
    // Index i holds byte i + 1, so substr(0, 127) is 0x01 to 0x7F and substr(127, 127) is 0x80 to
    // 0xFE. Each piece is 127 bytes, the longest field the handshake allows, so it is judged as a
    // secret and not refused for its length.
    for (int b = 1; b < 256; ++b)
        high += static_cast<char>(b);
    struct Case {
        const char* what;
        std::string client;
    };
    // The near misses each differ from the secret in one respect. XOR with 0x20 flips the case of
    // an ASCII letter ('a' 0x61 becomes 'A' 0x41), and the last case keeps 25 characters and
    // replaces the 26th, so the length still matches.
    const Case wrong[] = {
        {"a caller's name (no secret sent)", "zed"},
        {"one byte short", secret.substr(0, secret.size() - 1)},
        {"one byte too many", secret + "x"},
        {"the other letter case", std::string(1, static_cast<char>(secret[0] ^ 0x20)) + secret.substr(1)},
        {"the secret with a line end, as a file holds it", secret + "\n"},
        {"the bytes 0x01-0x7F", high.substr(0, 127)},
        {"the bytes 0x80-0xFE", high.substr(127, 127)},
        {"the secret with a byte 0xFF in its place", secret.substr(0, 25) + "\xff"},
    };
    // Taken after the secret is made, so any later difference comes from a refused call.
    const auto before = snapshot(root.dir.path());
    for (const Case& c : wrong) {
        const Call got = call(root, c.client, "BRD");
        EXPECT_EQ(snapshot(root.dir.path()), before) << c.what << ": something was made";
        EXPECT_FALSE(got.greeted) << c.what;
        // The same bytes and the same end as an unadmitted tag's.
        EXPECT_EQ(got.received, unadmitted.received) << c.what;
        EXPECT_EQ(got.reset, unadmitted.reset) << c.what;
        EXPECT_EQ(got.status, unadmitted.status) << c.what;
        EXPECT_EQ(std::count(got.log.begin(), got.log.end(), '\n'), 1) << c.what << got.log;
        EXPECT_NE(got.log.find("rlogin from 127.0.0.1 port "), std::string::npos) << got.log;
        // The log tells the sysop that the secret was wrong, while the caller cannot tell this
        // from an unadmitted tag.
        EXPECT_NE(got.log.find(": a wrong secret for the board [BRD]\n"), std::string::npos)
            << c.what << ": " << got.log;
        EXPECT_EQ(got.log.find(secret), std::string::npos) << c.what << ": the secret logged";
        // Four leading bytes are enough to catch a field logged in part. The three-byte "zed" is
        // too short for this check.
        if (c.client.size() > 3) {
            EXPECT_EQ(got.log.find(c.client.substr(0, 4)), std::string::npos)
                << c.what << ": what was sent is logged";
        }
    }
    // An empty field is no handshake for any board: the same for all tags.
    const Call empty = call(root, "", "BRD");
    EXPECT_FALSE(empty.greeted);
    // Compared between two tags and not with not_served, because an empty field is refused as a
    // bad login, with a different message.
    EXPECT_EQ(empty.received, call(root, "", "XYZ").received);

    const Call right = call(root, secret, "BRD");
    EXPECT_TRUE(right.greeted) << right.received << right.log;
    EXPECT_EQ(right.status, 0);
    EXPECT_EQ(right.log, "");
    // The refused tries gave the same caller name, yet the file holds it once, from the admitted
    // call.
    EXPECT_EQ(names_read(read_file(root.board("BRD") + "/corvane.dat")),
              (std::vector<std::string>{"nul", "Zed Kappa"}));
}

TEST(RloginSecret, ANewSecretRetiresTheOldOneAndOffOpensTheBoardAgain)
{
    Root root({"BRD"});
    const std::string first = made_secret(root.board("BRD"));
    EXPECT_TRUE(call(root, first, "BRD").greeted);
    EXPECT_FALSE(call(root, "zed", "BRD").greeted);

    const std::string second = made_secret(root.board("BRD"));
    EXPECT_NE(second, first);
    EXPECT_FALSE(call(root, first, "BRD").greeted) << "the first secret still admits";
    EXPECT_TRUE(call(root, second, "BRD").greeted);
    struct stat st;
    ASSERT_EQ(::stat((root.board("BRD") + "/rlogin-secret").c_str(), &st), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so a regular file's
    // 0100600 compares as 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    const Finished off = tool_secret(root.board("BRD"), {"--off"});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_EQ(off.out.find(second), std::string::npos);
    EXPECT_TRUE(call(root, "zed", "BRD").greeted) << "open again, as without a secret";
    EXPECT_TRUE(call(root, second, "BRD").greeted) << "any client-user field";
    const Finished again = tool_secret(root.board("BRD"), {"--off"});
    // Removing a secret that is not there ends with status 1 and a message on standard output,
    // unlike the status 2 of a wrong command line.
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.out.find("No secret to remove"), std::string::npos) << again.out;
}

TEST(RloginSecret, ALooseOrForeignSecretFileRefusesTheWholeBoardInOneLogLine)
{
    Root root({"BRD"});
    const std::string secret = made_secret(root.board("BRD"));
    const std::string file = root.board("BRD") + "/rlogin-secret";
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
        const char* logged;
    };
    // Each case spoils one thing: 0640 adds group read, 0602 adds write for others, and the last
    // keeps mode 0600 so that only the owner can be the cause. The calls send the right secret, so
    // the file alone decides.
    const Case cases[] = {
        {"readable by the group", 0640, ::geteuid(), "others may read or write the secret file"},
        {"writable by anyone", 0602, ::geteuid(), "others may read or write the secret file"},
        {"another user's", 0600, 65534, "the secret file belongs to user 65534"},
    };
    for (const Case& c : cases) {
        // Only root can give a file away. Without root this case counts as a failure, not a skip,
        // and the other cases still run.
        if (c.owner != ::geteuid() && ::geteuid() != 0) {
            ADD_FAILURE() << c.what << ": needs root to make";
            continue;
        }
        // A group of -1 leaves the file's group as it is.
        ASSERT_EQ(::chown(file.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        const Call got = call(root, secret, "BRD");
        EXPECT_FALSE(got.greeted) << c.what;
        EXPECT_EQ(got.received, not_served) << c.what;
        EXPECT_EQ(std::count(got.log.begin(), got.log.end(), '\n'), 1) << c.what << got.log;
        EXPECT_NE(got.log.find(": board [BRD] refused whole: "), std::string::npos) << got.log;
        EXPECT_NE(got.log.find(c.logged), std::string::npos) << c.what << ": " << got.log;
        EXPECT_EQ(got.log.find(secret), std::string::npos) << c.what;
        // Owner and mode are put back so that the next case, and the final call that must be
        // greeted, start from a good file.
        ASSERT_EQ(::chown(file.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    }
    EXPECT_TRUE(call(root, secret, "BRD").greeted) << "the file made right again";
}

TEST(RloginSecret, TheToolWritesTheSecretOnlyAsTheBoardDirectorysOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a directory of another user needs root to make";
    Root root({"BRD"});
    // The tool now runs as root on a directory owned by 65534, and being root must not be enough
    // for it to write there.
    ASSERT_EQ(::chown(root.board("BRD").c_str(), 65534, 65534), 0);
    const Finished r = tool_secret(root.board("BRD"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "") << "a secret printed that is not in place";
    EXPECT_NE(r.err.find("belongs to uid 65534, the door server's user: run secret as that user"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(exists(root.board("BRD") + "/rlogin-secret"));

    // As that user it works, and the door server running as that user
    // trusts the file.
    Command as_owner = tool_command(".", {"-d", root.board("BRD"), "secret"});
    as_owner.user = 65534;
    const Finished owned = run(as_owner);
    EXPECT_EQ(owned.status, 0) << owned.err;
    struct stat st;
    ASSERT_EQ(::stat((root.board("BRD") + "/rlogin-secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(RloginSecret, TheToolsSecretCommandLineAndOutputLost)
{
    Root root({"BRD"});
    const std::string board = root.board("BRD");
    // In turn: no directory named (run_tool then adds "-d corvane"), an extra word, an unknown
    // option, --off on another command, and a board directory that was never made. None may leave
    // a secret in BRD, so the cases can share one root.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"secret"}, {"-d", board, "secret", "x"}, {"-d", board, "secret", "--yes"},
          {"-d", board, "list", "--off"}, {"-d", root.board("XYZ"), "secret"}}) {
        const Finished r = run_tool(".", args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        EXPECT_FALSE(exists(board + "/rlogin-secret")) << args.back();
    }
    // Standard output lost once the secret is in place: said so, status 2.
    Command lost = tool_command(".", {"-d", board, "secret"});
    // Opening /dev/full succeeds but writing to it fails with "no space", so the secret is stored
    // and then cannot be shown.
    lost.out_path = "/dev/full";
    const Finished r = run(lost);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the new secret is in place in " + board + " (run secret again)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(exists(board + "/rlogin-secret"));
}

TEST(RloginSecret, TwoBoardsAtOnceOneWithASecretAndOneWithout)
{
    Root root({"SEC", "OPN"});
    const std::string secret = made_secret(root.board("SEC"));
    InetdLauncher with({"--rlogin", root.dir.path(), "5"});
    InetdLauncher without({"--rlogin", root.dir.path(), "5"});
    InetdLauncher outsider({"--rlogin", root.dir.path(), "5"});
    // All three handshakes are sent before any answer is read, so the three door servers work on
    // the same root at once.
    with.caller().send(rlogin_handshake(secret, "[SEC]Ann") + "y");
    without.caller().send(rlogin_handshake("bob", "[OPN]Bob") + "y");
    // The same client field "bob" is accepted for OPN and refused for SEC, which shows that a
    // secret binds only its own board.
    outsider.caller().send(rlogin_handshake("bob", "[SEC]Bob") + "y");
    ASSERT_TRUE(with.caller().read_until(command)) << with.log();
    ASSERT_TRUE(without.caller().read_until(command)) << without.log();
    ASSERT_TRUE(outsider.caller().read_to_end(5000));
    EXPECT_EQ(outsider.caller().received, not_served);
    // Both admitted games are still at their prompt when the outsider is turned away, and must
    // still end with status 0 and an empty log.
    for (InetdLauncher* d : {&with, &without}) {
        d->caller().send("q");
        ASSERT_TRUE(d->caller().read_to_end(5000));
        d->caller().hang_up();
        EXPECT_EQ(d->end_status(5000), 0);
        EXPECT_EQ(d->log(), "");
    }
    outsider.caller().hang_up();
    EXPECT_EQ(outsider.end_status(5000), 1);
    // Each player file holds only its own board's caller; the outsider's Bob must not appear in
    // SEC.
    EXPECT_EQ(names_read(read_file(root.board("SEC") + "/corvane.dat")),
              (std::vector<std::string>{"nul", "Ann"}));
    EXPECT_EQ(names_read(read_file(root.board("OPN") + "/corvane.dat")),
              (std::vector<std::string>{"nul", "Bob"}));
}

}  // namespace
}  // namespace vantrellis::testing
