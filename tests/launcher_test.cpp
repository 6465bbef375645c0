// The node launcher as a process: its choice of drop file, the chain.txt
// it leaves, paths of any bytes, and its refusals.
#include "support/board.h"
#include "support/door_dir.h"
#include "support/drop_fixtures.h"
#include "support/open_files.h"
#include "support/skip.h"
#include "support/small_tmpfs.h"
#include "support/strace_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <map>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis::testing {
namespace {

// The ANSI sequence that erases the display. Tests look for it at the very start of the game's
// output, where it must appear when the caller's ANSI flag is on and must be absent when it is
// off.
const std::string clear = "\033[2J";

// A door directory "door" and a node directory "node" in one temporary
// directory; `odd` is put into every directory name.
struct NodeSetup {
    // Both paths are built from tmp, so tmp must stay declared before door and node: members are
    // initialised in declaration order, whatever the order of this list. The node directory starts
    // empty; each test puts its own drop files there.
    explicit NodeSetup(const std::string& odd = "")
        : door(tmp / ("door" + odd)), node(tmp / ("node" + odd))
    {
        make_door_dir(door);
        ::mkdir(node.c_str(), 0755);
    }
    std::string launcher() const { return door + "/vantrellis-door"; }
    std::string run_dir() const { return node + "/vantrellis-run"; }
    // The player file in the data directory beside the launcher, the one used when no DATA_DIR is
    // given. A test that passes another data directory has to read that one itself.
    std::string stored() const { return read_file(door + "/corvane/corvane.dat"); }
    // The launcher as a board starts it: a session of its own and a small
    // environment, from the root directory unless `dir` says otherwise.
    Finished launch(const std::vector<std::string>& args, const std::string& keys,
                    const std::vector<std::string>& env = {"PATH=/usr/bin:/bin"},
                    const std::string& dir = "/") const
    {
        return run(board(args, keys, env, dir));
    }
    // Builds the command without running it, so that launch_as can wrap it in a shell and the
    // strace test can put it under a tracer, with the session, environment and input unchanged.
    Command board(const std::vector<std::string>& args, const std::string& keys,
                  const std::vector<std::string>& env = {"PATH=/usr/bin:/bin"},
                  const std::string& dir = "/") const
    {
        Command board;
        board.program = launcher();
        board.args = args;
        board.dir = dir;
        board.input = keys;
        board.env = env;
        board.own_session = true;
        return board;
    }
    // The same as the board's user `user` (root when unset), after the
    // shell commands `setup` (a umask, a limit).
    Finished launch_as(std::optional<uid_t> user, const std::string& setup,
                       const std::vector<std::string>& args, const std::string& keys) const
    {
        Command as = board(args, keys);
        as.user = user;
        as.program = "/bin/sh";
        // The launcher's path becomes $0 and its arguments "$@", so no byte in them is parsed as
        // shell text. The exec keeps the umask and limits just set and makes the exit status the
        // launcher's own; a setup command that fails stops the launch at the &&.
        as.args = {"-c", setup + " && exec \"$0\" \"$@\"", launcher()};
        as.args.insert(as.args.end(), args.begin(), args.end());
        return run(as);
    }
    // A file only root may read, to plant links to.
    std::string secret() const
    {
        // It lies inside tmp, so the snapshots of tmp cover it too: a launcher or game that wrote
        // through a planted link would show up as a changed file.
        const std::string path = tmp / "secret";
        write_file(path, "root:$6$hash\r\n");
        ::chmod(path.c_str(), 0600);
        return path;
    }

    // Declared first because door and node are made from it, and so destroyed last.
    TempDir tmp;
    std::string door;
    std::string node;
};

std::string door32(const std::string& alias, const std::string& minutes = "45",
                   const std::string& emulation = "1")
{
    return "2\r\n-1\r\n38400\r\nBoard\r\n5\r\nReal Name\r\n" + alias + "\r\n10\r\n" + minutes +
           "\r\n" + emulation + "\r\n1\r\n";
}

// Line n (from 1) of a CR LF text.
std::string line_of(const std::string& text, int n)
{
    // Skips n - 1 line ends, so the text must have at least that many. For "a\r\nb\r\n" and n = 2,
    // the first CR LF is at 1, start becomes 3, the next CR LF is at 4, and the result is the one
    // character "b". A last line without CR LF is returned whole.
    std::size_t start = 0;
    for (int i = 1; i < n; ++i)
        start = text.find("\r\n", start) + 2;
    return text.substr(start, text.find("\r\n", start) - start);
}

bool is_directory(const std::string& path)
{
    // stat follows links, so a link to a directory counts as one; a missing path gives false.
    // Where a link must not pass for a directory, the tests use lstat instead.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    // With the error code, a directory that is missing or cannot be opened gives an empty list
    // instead of an exception. An empty result therefore does not prove that the directory exists.
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(dir, error))
        names.push_back(e.path().filename());
    // Directory order is unspecified; sorting lets callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The unprivileged user of these tests, both as the board's user and as the stranger who plants
// files. Giving files to this user and running as it need the tests to run as root.
constexpr uid_t nobody = 65534;

// As if `uid` had made it.
void own_by(const std::string& path, uid_t uid) { ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path; }

// A drop directory the board shares with others, as some setups do.
void share(const std::string& dir) { ::chmod(dir.c_str(), 01777); }

// Every sample file, under the name its board gives it, named on the
// command line: the right caller, the screen cleared as the file says.
TEST(Launcher, EachBoardsFileGreetsItsCallerWithTheRightScreen)
{
    for (const DropFixture& f : drop_fixtures) {
        NodeSetup s;
        const std::string file = std::string(f.file);
        // Sample names carry the board before the first dash: "wwiv-chain.txt" is written as
        // "chain.txt". The launcher goes by the file's name, so the prefix has to go.
        const std::string drop = s.node + "/" + file.substr(file.find('-') + 1);
        write_file(drop, drop_fixture(f.file));
        const Finished run = s.launch({drop}, "yq");
        EXPECT_EQ(run.status, 0) << f.file << run.err;
        // An equality, not just a check for the sequence: a sample with ANSI off fails if the
        // screen is cleared anyway.
        EXPECT_EQ(run.out.starts_with(clear), f.okansi != 0) << f.file;
        EXPECT_TRUE(has(run.out, "Welcome, " + std::string(f.name) + ".\r\n")) << f.file;
    }
}

TEST(Launcher, AStaleChainTxtBesideAFreshDoor32SysLoses)
{
    NodeSetup s;
    write_file(s.node + "/CHAIN.TXT", door_file("Yesterday", 30, 'M', "1"));
    // A day older than the DOOR32.SYS written next. The age is set explicitly, since two files
    // written one after the other could otherwise have nearly the same time.
    make_older(s.node + "/CHAIN.TXT", 86400);
    write_file(s.node + "/DOOR32.SYS", door32("Today"));
    // Naming the directory makes the launcher choose between the two files, while naming
    // DOOR32.SYS leaves no choice. Both must lead to the same caller.
    for (const std::string& drop : {s.node, s.node + "/DOOR32.SYS"}) {
        const Finished run = s.launch({drop}, "yq");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(has(run.out, "Welcome, Today.")) << drop;
    }
    // The one named wins even when it is the older.
    s.launch({s.node + "/CHAIN.TXT"}, "n");
    EXPECT_EQ(line_of(read_file(s.run_dir() + "/chain.txt"), 2), "Yesterday");
}

TEST(Launcher, ChainTxtIsCopiedByteForByteAndTheRunDirectoryReused)
{
    NodeSetup s;
    const std::string chain = drop_fixture("wwiv-chain.txt");
    write_file(s.node + "/chain.txt", chain);
    const Finished first = s.launch({s.node + "/chain.txt"}, "yq");
    EXPECT_EQ(read_file(s.run_dir() + "/chain.txt"), chain);
    EXPECT_TRUE(has(first.out, "Welcome, WREN.")) << first.out;
    // This time the directory is named rather than the file, and vantrellis-run is already there
    // from the first call.
    const Finished again = s.launch({s.node}, "n");
    EXPECT_TRUE(has(again.out, "Welcome back, WREN.")) << again.out;
    // The size one first call leaves. It is still the same after the second call, so the returning
    // caller was found and no further record was added.
    EXPECT_EQ(s.stored().size(), 2 * 874u);
    // Nothing of the launcher's own is left beside them.
    EXPECT_EQ(names_in(s.run_dir()), (std::vector<std::string>{"chain.txt", "corvane"}));
}

TEST(Launcher, ZeroPaddedTimesAndALongHandleComeOutAsTheGameReadsThem)
{
    NodeSetup s;
    // Longer than the 80 characters that are kept of a name, so the cut can be seen both in
    // chain.txt and in the greeting.
    const std::string handle(200, 'H');
    write_file(s.node + "/door32.sys", door32(handle, "08"));
    const Finished run = s.launch({s.node}, "yq");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string chain = read_file(s.run_dir() + "/chain.txt");
    EXPECT_EQ(line_of(chain, 2), std::string(80, 'H'));
    EXPECT_EQ(line_of(chain, 14), "1");
    EXPECT_EQ(line_of(chain, 16), "480");
    EXPECT_TRUE(run.out.starts_with(clear));
    EXPECT_TRUE(has(run.out, "Welcome, " + std::string(80, 'H') + "."));
}

// Spaces, a newline at the end, bytes above 127, shell and glob
// characters and a leading dash, with a CDPATH that a shell would follow.
TEST(Launcher, AnyByteInAPathWorksAndNoShellSettingMatters)
{
    // The newline comes last on purpose: a shell's command substitution drops trailing newlines,
    // so a path passed through one would lose it. The bytes \xe9 and \xff together are not valid
    // UTF-8, which a path need not be.
    const std::string odd = " $(x) *?\t\xe9\xff\\-\n";
    NodeSetup s(odd);
    const std::string data = s.tmp / ("-data" + odd);
    ::mkdir(data.c_str(), 0755);
    // The decoy has a "corvane" directory of its own and is both the CDPATH and the directory the
    // launcher starts in. A data directory looked up by the bare name "corvane" would end up here,
    // and the player file would be found in it below.
    const std::string decoy = s.tmp / "decoy";
    ::mkdir(decoy.c_str(), 0755);
    ::mkdir((decoy + "/corvane").c_str(), 0755);
    write_file(s.node + "/DOOR.SYS", drop_fixture("synchronet-DOOR.SYS"));
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "CDPATH=" + decoy,
                                          "IFS=x", "ENV=/nonexistent", "POSIXLY_CORRECT=1"};
    const Finished run = s.launch({s.node, data}, "yq", env, decoy);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.out, "Welcome, Zed Kappa.")) << run.out;
    // readlink adds no terminating zero. The zeroed array, with its last byte held back from the
    // call, ends the text, and the check for more than 0 catches the -1 of a failure.
    char target[4096] = {};
    ASSERT_GT(::readlink((s.run_dir() + "/corvane").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), data);
    EXPECT_EQ(read_file(data + "/corvane.dat").size(), 2 * 874u);
    EXPECT_FALSE(exists(decoy + "/corvane/corvane.dat"));

    // A relative data directory is taken from where the launcher started.
    const Finished relative =
        s.launch({s.node, "-data" + odd}, "n", env, s.tmp.path());
    // "Welcome back" proves that the relative name reached the same player file as the absolute
    // one before. Relative to tmp, the argument begins with a dash, so it also must not be taken
    // for an option.
    EXPECT_TRUE(has(relative.out, "Welcome back, Zed Kappa.")) << relative.err;
}

TEST(Launcher, WithoutADataDirectoryItUsesTheCorvaneBesideIt)
{
    NodeSetup s;
    write_file(s.node + "/DORINFO1.DEF", drop_fixture("talisman-DORINFO1.DEF"));
    const Finished run = s.launch({s.node}, "yq");
    EXPECT_TRUE(has(run.out, "Welcome, Ines Harrowgate.")) << run.err;
    EXPECT_EQ(s.stored().size(), 2 * 874u);
}

// Each refusal: one line on standard error naming what is wrong, status
// 1, no game started, and nothing made or changed anywhere: not in the
// node directory, not in the data directory, not where a planted link
// points.  The board runs as root unless a case says otherwise; what
// another user plants is made here and given to that user.
TEST(Launcher, RefusalsSayWhatIsWrongAndMakeNothing)
{
    // One refusal. prepare fills a fresh NodeSetup and returns the launcher's arguments; message
    // is the expected text after the program's name. Paths and descriptor numbers are not known
    // until prepare has run, so message holds {node}, {door} and {fd}, which the loop below fills
    // in.
    struct Case {
        const char* what;
        std::function<std::vector<std::string>(NodeSetup&)> prepare;
        std::string message;
        std::optional<uid_t> user = std::nullopt;
        std::string setup = "umask 022";  // shell commands the board runs first
    };
    // A run directory as an earlier call left it, `mode` and all.
    const auto reused = [](NodeSetup& s, mode_t mode) {
        ::mkdir(s.run_dir().c_str(), mode);
        ::chmod(s.run_dir().c_str(), mode);
        ::symlink((s.door + "/corvane").c_str(), (s.run_dir() + "/corvane").c_str());
        // An earlier call's chain.txt lies there so that the snapshots also show whether a refused
        // call overwrote it.
        write_file(s.run_dir() + "/chain.txt", door_file("Earlier"));
    };
    // Descriptors the launcher inherits, by number: {fd} in a message.
    int fd = -1;
    // What a case opens must stay open until the launcher has run, so prepare only notes it here
    // and the loop closes it afterwards.
    std::vector<int> opened;
    // Notes the descriptor for closing, makes it the {fd} of the expected message, and returns its
    // number as the text to put on the command line.
    auto inherit = [&](int made) {
        opened.push_back(made);
        fd = made;
        return std::to_string(made);
    };
    // Makes a loopback socket that is at most bound and listening, never connected. The port stays
    // 0, so the system picks a free one and runs side by side do not clash.
    auto socket_of = [&](int type, bool listening) {
        const int s = ::socket(AF_INET, type, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
        if (listening)
            ::listen(s, 1);
        return inherit(s);
    };
    // The lambdas that use fd and opened hold them by reference, because they run later, in the
    // loop: what one sets there is what the loop reads when it fills in {fd} and closes
    // descriptors.
    const Case cases[] = {
        {"--socket given a pipe",
         [&](NodeSetup& s) {
             int p[2];
             EXPECT_EQ(::pipe(p), 0);
             // The write end goes straight into the list and not through inherit, which would make
             // it the {fd} of the message in place of the read end.
             opened.push_back(p[1]);
             write_file(s.node + "/door32.sys", door32("Ann"));
             return std::vector<std::string>{"--socket", inherit(p[0]), s.node};
         },
         "--socket {fd}: not a socket"},
        {"--socket given a closed number",
         [&](NodeSetup& s) {
             // Nothing is opened here, so fd is set by hand and nothing is noted for closing. The
             // next line makes sure that the number really is unused in the test process.
             fd = 1000;
             EXPECT_LT(::fcntl(fd, F_GETFD), 0);
             write_file(s.node + "/door32.sys", door32("Ann"));
             return std::vector<std::string>{"--socket", "1000", s.node};
         },
         "--socket {fd}: no open descriptor: Bad file descriptor"},
        {"--socket given a listening socket",
         [&](NodeSetup& s) {
             write_file(s.node + "/door32.sys", door32("Ann"));
             return std::vector<std::string>{"--socket", socket_of(SOCK_STREAM, true), s.node};
         },
         "--socket {fd}: a listening socket, not a caller's connection"},
        {"--socket given a stream socket never connected",
         [&](NodeSetup& s) {
             write_file(s.node + "/door32.sys", door32("Ann"));
             return std::vector<std::string>{"--socket", socket_of(SOCK_STREAM, false), s.node};
         },
         "--socket {fd}: not connected: Transport endpoint is not connected"},
        {"--raw-socket given a datagram socket",
         [&](NodeSetup& s) {
             write_file(s.node + "/door32.sys", door32("Ann"));
             return std::vector<std::string>{"--raw-socket", socket_of(SOCK_DGRAM, false), s.node};
         },
         "--raw-socket {fd}: not a stream socket"},
        {"--socket with no number", [](NodeSetup&) { return std::vector<std::string>{"--socket"}; },
         "no descriptor number after --socket"},
        {"--socket with no number before the drop file",
         [](NodeSetup& s) { return std::vector<std::string>{"--socket", s.node}; },
         "not a descriptor number after --socket: {node}"},
        {"--socket with a number too large",
         [](NodeSetup& s) { return std::vector<std::string>{"--socket", "4294967296", s.node}; },
         "not a descriptor number after --socket: 4294967296"},
        {"--socket with a sign", [](NodeSetup& s) { return std::vector<std::string>{"--socket", "-1", s.node}; },
         "not a descriptor number after --socket: -1"},
        {"--socket with letters after a digit",
         [](NodeSetup& s) { return std::vector<std::string>{"--socket", "7x23456789", s.node}; },
         "not a descriptor number after --socket: 7x23456789"},
        {"--socket and nothing else",
         [&](NodeSetup&) { return std::vector<std::string>{"--socket", socket_of(SOCK_STREAM, true)}; },
         "--socket {fd}: a listening socket, not a caller's connection"},
        {"no arguments", [](NodeSetup&) { return std::vector<std::string>{}; }, "usage: vantrellis-door [--socket N | --raw-socket N] DROP [DATA_DIR]"},
        {"three arguments", [](NodeSetup& s) { return std::vector<std::string>{s.node, s.door, s.door}; },
         "usage: vantrellis-door [--socket N | --raw-socket N] DROP [DATA_DIR]"},
        {"an empty drop argument", [](NodeSetup&) { return std::vector<std::string>{""}; }, "usage: vantrellis-door [--socket N | --raw-socket N] DROP [DATA_DIR]"},
        {"no such directory",
         [](NodeSetup& s) { return std::vector<std::string>{s.node + "/gone\nnode"}; },
         "no such drop file or directory: " + std::string("{node}/gone\\x0Anode")},
        {"no drop file in the directory",
         [](NodeSetup& s) {
             // Three near misses: a name the launcher does not take, a known name with something
             // after it, and, on the next line, a right name that belongs to a directory.
             write_file(s.node + "/PCBOARD.SYS", "x\r\n");
             write_file(s.node + "/chain.txt.old", door_file("Old"));
             ::mkdir((s.node + "/DOOR32.SYS").c_str(), 0755);
             return std::vector<std::string>{s.node};
         },
         "no drop file (CHAIN.TXT, DOOR32.SYS, DOOR.SYS or DORINFO<N>.DEF) in: {node}"},
        {"a file by another name",
         [](NodeSetup& s) {
             write_file(s.node + "/PCBOARD.SYS", "x\r\n");
             return std::vector<std::string>{s.node + "/PCBOARD.SYS"};
         },
         "not a drop file's name (CHAIN.TXT, DOOR32.SYS, DOOR.SYS or DORINFO<N>.DEF): {node}/PCBOARD.SYS"},
        {"no data directory",
         [](NodeSetup& s) {
             write_file(s.node + "/door32.sys", door32("Ann"));
             return std::vector<std::string>{s.node, s.node + "/nodata"};
         },
         "no data directory: {node}/nodata"},
        {"a drop file far too long",
         [](NodeSetup& s) {
             // The front of the file is a complete, valid DOOR32.SYS, so its length is the one
             // thing left to refuse it for.
             write_file(s.node + "/door32.sys", door32("Ann") + std::string(100000, 'x'));
             return std::vector<std::string>{s.node};
         },
         "too long for a drop file: {node}/door32.sys"},
        {"the run directory is a file",
         [](NodeSetup& s) {
             write_file(s.node + "/door32.sys", door32("Ann"));
             write_file(s.node + "/vantrellis-run", "");
             return std::vector<std::string>{s.node};
         },
         "not a directory: {node}/vantrellis-run"},
        {"no game beside the launcher",
         [](NodeSetup& s) {
             write_file(s.node + "/door32.sys", door32("Ann"));
             ::unlink((s.door + "/vantrellis").c_str());
             return std::vector<std::string>{s.node};
         },
         "the game is not beside the launcher: {door}/vantrellis"},
        {"a run directory planted as a link in a shared drop directory",
         [](NodeSetup& s) {
             share(s.node);
             write_file(s.node + "/DOOR32.SYS", door32("Zed Kappa"));
             ::mkdir((s.tmp / "rootdir").c_str(), 0700);
             ::symlink((s.tmp / "rootdir").c_str(), s.run_dir().c_str());
             // own_by uses lchown, so the link itself becomes nobody's while the directory it
             // points to stays root's.
             own_by(s.run_dir(), nobody);
             return std::vector<std::string>{s.node + "/DOOR32.SYS", s.door + "/corvane"};
         },
         "a link, not a directory: {node}/vantrellis-run"},
        {"another user's run directory holding a player file linked to root's",
         [](NodeSetup& s) {
             share(s.node);
             write_file(s.node + "/DOOR32.SYS", door32("Zed Kappa"));
             ::mkdir(s.run_dir().c_str(), 0777);
             ::chmod(s.run_dir().c_str(), 0777);
             ::mkdir((s.run_dir() + "/corvane").c_str(), 0777);
             ::symlink(s.secret().c_str(), (s.run_dir() + "/corvane/corvane.dat").c_str());
             // The empty name stands for the run directory itself. The last name is a link, and
             // lchown changes that link's owner and not that of the secret it points to.
             for (const char* name : {"", "/corvane", "/corvane/corvane.dat"})
                 own_by(s.run_dir() + name, nobody);
             return std::vector<std::string>{s.node + "/DOOR32.SYS"};
         },
         "owned by another user: {node}/vantrellis-run"},
        {"a run directory of the launcher's that others may write",
         [=](NodeSetup& s) {
             write_file(s.node + "/DOOR32.SYS", door32("Zed Kappa"));
             // The umask would take bits away from the mode given to mkdir; the chmod inside
             // reused makes it exactly 0777.
             reused(s, 0777);
             return std::vector<std::string>{s.node};
         },
         "writable by other users: {node}/vantrellis-run"},
        {"corvane a directory, holding a player file linked to root's",
         [=](NodeSetup& s) {
             write_file(s.node + "/DOOR32.SYS", door32("Zed Kappa"));
             // The run directory itself passes here, with the right owner and mode 0755. That
             // leaves the real directory put in place of the corvane link as the reason to refuse.
             reused(s, 0755);
             ::unlink((s.run_dir() + "/corvane").c_str());
             ::mkdir((s.run_dir() + "/corvane").c_str(), 0755);
             ::symlink(s.secret().c_str(), (s.run_dir() + "/corvane/corvane.dat").c_str());
             return std::vector<std::string>{s.node};
         },
         "not the launcher's link to the data directory: {node}/vantrellis-run/corvane"},
        {"corvane a plain file",
         [=](NodeSetup& s) {
             write_file(s.node + "/DOOR32.SYS", door32("Zed Kappa"));
             reused(s, 0755);
             ::unlink((s.run_dir() + "/corvane").c_str());
             write_file(s.run_dir() + "/corvane", "");
             return std::vector<std::string>{s.node};
         },
         "not the launcher's link to the data directory: {node}/vantrellis-run/corvane"},
        {"a drop file planted as a link to root's secret in a shared drop directory",
         [](NodeSetup& s) {
             share(s.node);
             ::symlink(s.secret().c_str(), (s.node + "/DOOR.SYS").c_str());
             // The link is the one candidate in the directory, and the board named the directory,
             // not the link. Named directly, a link is followed, as a later test shows.
             own_by(s.node + "/DOOR.SYS", nobody);
             return std::vector<std::string>{s.node};
         },
         "no drop file but links or other users' files (DOOR.SYS) in: {node}"},
        {"a drop file of another user in a shared drop directory",
         [](NodeSetup& s) {
             share(s.node);
             write_file(s.node + "/door32.sys", door32("Mallory"));
             own_by(s.node + "/door32.sys", nobody);
             ::symlink(s.secret().c_str(), (s.node + "/CHAIN.TXT").c_str());
             return std::vector<std::string>{s.node};
         },
         "no drop file but links or other users' files (CHAIN.TXT, door32.sys) in: {node}"},
        {"as an unprivileged user, a third user's drop file",
         [](NodeSetup& s) {
             share(s.node);
             write_file(s.node + "/door32.sys", door32("Mallory"));
             // The launcher runs as nobody here and the file belongs to uid 1, so its owner is
             // neither the launcher's user nor root. A file of root's is taken from an
             // unprivileged run in a later test.
             own_by(s.node + "/door32.sys", 1);
             return std::vector<std::string>{s.node};
         },
         "no drop file but links or other users' files (door32.sys) in: {node}", nobody},
        {"chain.txt a directory: the rename fails",
         [=](NodeSetup& s) {
             write_file(s.node + "/DOOR32.SYS", door32("Zed Kappa"));
             // With the run directory and its corvane link in order, the launcher gets as far as
             // putting chain.txt in place. A rename cannot replace a directory with a file, and
             // the snapshots show that no temporary file stays behind after it fails.
             reused(s, 0755);
             ::unlink((s.run_dir() + "/chain.txt").c_str());
             ::mkdir((s.run_dir() + "/chain.txt").c_str(), 0755);
             return std::vector<std::string>{s.node};
         },
         "cannot write: {node}/vantrellis-run/chain.txt: Is a directory"},
        {"a file-size limit (512 bytes): chain.txt cannot be written in a fresh run directory",
         [](NodeSetup& s) {
             // The 2000 newlines take the text past the 512 bytes allowed. Going over the limit
             // raises SIGXFSZ, which by default ends a process, so the expected message also shows
             // that the launcher survives it. No run directory existed before, so the snapshots
             // demand that the new one is gone again.
             write_file(s.node + "/chain.txt", door_file("Zed Kappa") + std::string(2000, '\n'));
             return std::vector<std::string>{s.node};
         },
         "cannot write: {node}/vantrellis-run/chain.txt: File too large", std::nullopt,
         "ulimit -f 1"},
        {"a 0-byte drop file: no caller name",
         [](NodeSetup& s) {
             write_file(s.node + "/chain.txt", "");
             return std::vector<std::string>{s.node};
         },
         "no caller name in: {node}/chain.txt"},
        {"a DOOR32.SYS of empty lines: no caller name",
         [](NodeSetup& s) {
             // As many lines as door32() makes, so the layout is complete and just the contents,
             // the name among them, are empty.
             std::string empty;
             for (int i = 0; i < 11; ++i)
                 empty += "\r\n";
             write_file(s.node + "/DOOR32.SYS", empty);
             return std::vector<std::string>{s.node + "/DOOR32.SYS"};
         },
         "no caller name in: {node}/DOOR32.SYS"},
    };
    for (const Case& c : cases) {
        NodeSetup s;
        const std::vector<std::string> args = c.prepare(s);
        // Taken after prepare and before the launch, so the planted files belong to the expected
        // state and any change seen later comes from the run.
        const auto before = snapshot(s.tmp.path());
        const Finished run = s.launch_as(c.user, c.setup, args, "yq");
        // The whole of standard error is compared, prefix and newline included, so a second line
        // would fail. That is also why a newline inside a path is expected as the four characters
        // \x0A.
        std::string want = "vantrellis-door: " + c.message + "\n";
        // Each placeholder is replaced once, at its first place, so a message can hold each of
        // them one time. fd keeps its value from earlier cases, which does no harm where the
        // message has no {fd}.
        for (const auto& [from, to] : {std::pair{std::string("{node}"), s.node}, std::pair{std::string("{door}"), s.door},
                                       std::pair{std::string("{fd}"), std::to_string(fd)}})
            if (const std::size_t at = want.find(from); at != std::string::npos)
                want.replace(at, from.size(), to);
        // Closed after the run and before the next case, so descriptors neither pile up nor leak
        // into a later launcher.
        for (const int made : opened)
            ::close(made);
        opened.clear();
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.err, want) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(snapshot(s.tmp.path()), before) << c.what;
        EXPECT_FALSE(exists(s.door + "/corvane/corvane.dat")) << c.what;
    }
}

// The working twin of the run directory's refusals: made fresh by the
// launcher and reused, by root and by an unprivileged user, in a drop
// directory of that user's or one shared by all, whatever the umask.
TEST(Launcher, ItsOwnRunDirectoryServesEachUserUmaskAndDropDirectory)
{
    // The empty optional leaves the user unchanged, which is root here. With two kinds of drop
    // directory and three umasks this makes twelve setups, each with a first call and a second
    // that reuses its run directory.
    for (const std::optional<uid_t> user : {std::optional<uid_t>{}, std::optional<uid_t>{nobody}})
        for (const bool shared : {false, true})
            for (const std::string mask : {"022", "002", "000"}) {
                const uid_t uid = user.value_or(0);
                const std::string what = "uid " + std::to_string(uid) + (shared ? ", shared" : ", own") +
                                         " drop directory, umask " + mask;
                NodeSetup s;
                write_file(s.node + "/DOOR32.SYS", door32("Zed Kappa"));
                if (shared) {
                    // For the run as nobody this also shows that a drop file of root's is
                    // accepted, unlike the third user's file in the refusals.
                    share(s.node);  // the board's file stays root's
                } else {
                    own_by(s.node, uid);
                    own_by(s.node + "/DOOR32.SYS", uid);
                }
                // The game writes its player file here as the launched user, so that user has to
                // own the directory.
                own_by(s.door + "/corvane", uid);
                const Finished fresh = s.launch_as(user, "umask " + mask, {s.node}, "yq");
                EXPECT_EQ(fresh.status, 0) << what << ": " << fresh.err;
                EXPECT_TRUE(has(fresh.out, "Welcome, Zed Kappa.")) << what;
                struct stat st;
                // lstat, so that a link to a directory would fail the check on the next line.
                ASSERT_EQ(::lstat(s.run_dir().c_str(), &st), 0) << what;
                EXPECT_TRUE(S_ISDIR(st.st_mode)) << what;
                // The mode must not depend on the umask. A plain 0777 cut by the three umasks
                // would give 0755, 0775 and 0777, and the last is one the launcher refuses on its
                // next call as writable by other users.
                EXPECT_EQ(st.st_mode & 07777, 0755U) << what;
                EXPECT_EQ(st.st_uid, uid) << what;
                EXPECT_EQ(link_target(s.run_dir() + "/corvane"), s.door + "/corvane") << what;
                const Finished reused = s.launch_as(user, "umask " + mask, {s.node}, "n");
                EXPECT_EQ(reused.status, 0) << what << ": " << reused.err;
                EXPECT_TRUE(has(reused.out, "Welcome back, Zed Kappa.")) << what;
                EXPECT_EQ(names_in(s.run_dir()), (std::vector<std::string>{"chain.txt", "corvane"}))
                    << what;
            }
}

// The working twins of the drop file's and corvane's refusals.
TEST(Launcher, WhatItNeverFollowsUnaskedItTakesWhereItMay)
{
    // A link the board names itself is its own choice.
    {
        // The same kind of link is passed over when the launcher searches a directory; here the
        // full path of the link is the argument.
        NodeSetup s;
        const std::string elsewhere = s.tmp / "DOOR32.SYS";
        write_file(elsewhere, door32("Zed Kappa"));
        ::symlink(elsewhere.c_str(), (s.node + "/DOOR32.SYS").c_str());
        const Finished run = s.launch({s.node + "/DOOR32.SYS"}, "yq");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(has(run.out, "Welcome, Zed Kappa.")) << run.out;
    }
    // Links and other users' files are passed over when a file of the
    // board's is left, even an older one.
    {
        NodeSetup s;
        share(s.node);
        write_file(s.node + "/DOOR32.SYS", door32("Zed Kappa"));
        // A minute older than the chain.txt written next, so by date alone Mallory's file would
        // win. It is passed over for its owner, and DOOR.SYS for being a link.
        make_older(s.node + "/DOOR32.SYS", 60);
        write_file(s.node + "/chain.txt", door_file("Mallory"));
        own_by(s.node + "/chain.txt", nobody);
        ::symlink(s.secret().c_str(), (s.node + "/DOOR.SYS").c_str());
        const Finished run = s.launch({s.node}, "yq");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(has(run.out, "Welcome, Zed Kappa.")) << run.out;
        // Passing files over is silent when a usable one is left; they are named just when none
        // is.
        EXPECT_EQ(run.err, "");
    }
    // A node directory the board's user may write and search but not list:
    // a named drop file needs no more.
    {
        NodeSetup s;
        write_file(s.node + "/DOOR32.SYS", door32("Zed Kappa"));
        // Mode 0333 applies to nobody as the owner. The launch must be as nobody too, since root
        // may list a directory whatever its mode. DOOR32.SYS was written before and stays root's.
        own_by(s.node, nobody);
        own_by(s.door + "/corvane", nobody);
        ::chmod(s.node.c_str(), 0333);
        const Finished run = s.launch_as(nobody, "umask 022", {s.node + "/DOOR32.SYS"}, "yq");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(has(run.out, "Welcome, Zed Kappa.")) << run.out;
    }
    // A run directory its group may write: the sysop's choice.
    {
        NodeSetup s;
        write_file(s.node + "/DOOR32.SYS", door32("Zed Kappa"));
        ::mkdir(s.run_dir().c_str(), 0775);
        ::chmod(s.run_dir().c_str(), 0775);
        // 0775 is taken where 0777 is refused: the launcher minds write permission for others, not
        // for the group. The chmod is needed because a usual umask of 022 would turn the mkdir's
        // 0775 into 0755.
        const Finished run = s.launch({s.node}, "yq");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(has(run.out, "Welcome, Zed Kappa.")) << run.out;
        EXPECT_TRUE(is_directory(s.run_dir()));
    }
}

// "corvane" is re-pointed on every call: reused run directories follow the
// player file when the sysop moves it, and a link left pointing anywhere
// else is replaced.
TEST(Launcher, ADataDirectoryChangedBetweenCallsTakes)
{
    NodeSetup s;
    write_file(s.node + "/DOOR32.SYS", door32("Zed Kappa"));
    const Finished first = s.launch({s.node}, "yq");
    EXPECT_TRUE(has(first.out, "Welcome, Zed Kappa.")) << first.err;
    const std::string moved = s.tmp / "moved";
    ::mkdir(moved.c_str(), 0755);
    const Finished second = s.launch({s.node, moved}, "yq");
    // The run directory is the one from the first call, so the link in it must have been replaced,
    // not just made where none was.
    EXPECT_EQ(link_target(s.run_dir() + "/corvane"), moved);
    EXPECT_TRUE(has(second.out, "Welcome, Zed Kappa.")) << second.err;  // new there
    EXPECT_EQ(read_file(moved + "/corvane.dat").size(), 2 * 874u);
    // The old player file keeps its size: the launcher re-points the link and does not move or
    // empty what it pointed to before.
    EXPECT_EQ(s.stored().size(), 2 * 874u);

    ::unlink((s.run_dir() + "/corvane").c_str());
    ::symlink("/nonexistent", (s.run_dir() + "/corvane").c_str());
    // No data directory is given, so the default one is used again. Its player file still holds
    // the caller from the first call, hence "Welcome back".
    const Finished third = s.launch({s.node}, "n");
    EXPECT_TRUE(has(third.out, "Welcome back, Zed Kappa.")) << third.err;
    EXPECT_EQ(link_target(s.run_dir() + "/corvane"), s.door + "/corvane");
}

// A write that fails on a read-only file system is a refusal like any
// other: no game, nothing changed.
TEST(Launcher, ARunDirectoryOnAReadOnlyMountIsRefused)
{
    NodeSetup s;
    write_file(s.node + "/DOOR32.SYS", door32("Zed Kappa"));
    ::mkdir(s.run_dir().c_str(), 0755);
    // Mounted over the run directory alone, so the drop file and the data directory stay writable
    // and just the launcher's own writes can fail.
    const SmallTmpfs tmpfs(s.run_dir(), "size=64k,mode=0755");
    if (!tmpfs.mounted())
        GTEST_SKIP() << tmpfs.why_not();
    ::symlink((s.door + "/corvane").c_str(), (s.run_dir() + "/corvane").c_str());
    write_file(s.run_dir() + "/chain.txt", door_file("Earlier"));
    // The link and chain.txt had to be made while the mount could still be written. If the remount
    // failed, the launcher would simply succeed, so the test stops here rather than report a wrong
    // refusal.
    ASSERT_EQ(::mount(nullptr, s.run_dir().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    const auto before = snapshot(s.tmp.path());
    const Finished run = s.launch({s.node}, "yq");
    EXPECT_EQ(run.status, 1);
    // The error names corvane and not chain.txt because the link is the first thing the launcher
    // writes in the run directory.
    EXPECT_EQ(run.err, "vantrellis-door: cannot write: " + s.run_dir() +
                           "/corvane: Read-only file system\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(snapshot(s.tmp.path()), before);
}

// The run directory swapped for a link once the launcher has checked it
// and before it writes (strace stops it as it makes its first link, and
// the test lets it go on once the swap is made): everything still goes
// into the directory it checked, and the game runs there; nothing reaches
// where the link points.
TEST(Launcher, ARunDirectorySwappedForALinkAfterItsCheckGetsEverything)
{
    if (::access("/usr/bin/strace", X_OK) != 0)
        SKIP_FOR_LACK("needs strace (scripts/ensure-tools test installs it)");
    NodeSetup s;
    write_file(s.node + "/DOOR32.SYS", door32("Zed Kappa"));
    const std::string elsewhere = s.tmp / "elsewhere";
    ::mkdir(elsewhere.c_str(), 0755);
    const std::string log = s.tmp / "strace.log";
    // Stops the launcher at its first symlink call, which comes after its checks and before
    // anything is written in the run directory. Both forms of the call are listed because either
    // can make the link.
    const Command board = stopped_at(s.board({s.node}, "yq"), log, "symlinkat,symlink", "1", {"-f"});
    Process tracer(board);
    // strace's log says when the launcher is stopped.
    wait_until([&] { return stops_in(log) == 1 || tracer.ended(); }, 10000);
    // The process started here is strace, and the launcher is its child. The SIGCONT below has to
    // go to the launcher, not to the tracer.
    const pid_t launcher = first_child(tracer.pid());
    // The wait above also ends when strace exits early or the time runs out, so the stop is
    // checked again. Without the open directory the swap would prove nothing.
    ASSERT_TRUE(stops_in(log) == 1 && launcher > 0 && has_open(launcher, s.run_dir()))
        << "the launcher never held its run directory open";
    const std::string checked = s.run_dir() + ".checked";
    // Renaming does not disturb an open descriptor: the launcher's still refers to this same
    // directory, now under another name, while the old path leads to elsewhere.
    ASSERT_EQ(::rename(s.run_dir().c_str(), checked.c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), s.run_dir().c_str()), 0);
    ::kill(launcher, SIGCONT);
    const Finished run = tracer.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.out, "Welcome, Zed Kappa.")) << run.out;
    EXPECT_EQ(names_in(elsewhere), std::vector<std::string>{});
    // Both entries arrived in the renamed directory, so they were made through the open descriptor
    // and not through the path, which by then was a link.
    EXPECT_EQ(names_in(checked), (std::vector<std::string>{"chain.txt", "corvane"}));
    // The player file is reached through the corvane link in the checked directory, so its size
    // shows that the game ran there too.
    EXPECT_EQ(s.stored().size(), 2 * 874u);
}

}  // namespace
}  // namespace vantrellis::testing
