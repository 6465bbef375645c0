// The node launcher as a process: its choice of drop file, the chain.txt
// it leaves, paths of any bytes, and its refusals.
#include "support/board.h"
#include "support/door_dir.h"
#include "support/drop_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis::testing {
namespace {

const std::string clear = "\033[2J";

// A door directory "door" and a node directory "node" in one temporary
// directory; `odd` is put into every directory name.
struct NodeSetup {
    explicit NodeSetup(const std::string& odd = "")
        : door(tmp / ("door" + odd)), node(tmp / ("node" + odd))
    {
        make_door_dir(door);
        ::mkdir(node.c_str(), 0755);
    }
    std::string launcher() const { return door + "/vantrellis-door"; }
    std::string run_dir() const { return node + "/vantrellis-run"; }
    std::string stored() const { return read_file(door + "/corvane/corvane.dat"); }
    // The launcher as a board starts it: a session of its own and a small
    // environment, from the root directory unless `dir` says otherwise.
    Finished launch(const std::vector<std::string>& args, const std::string& keys,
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
        return run(board);
    }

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
    std::size_t start = 0;
    for (int i = 1; i < n; ++i)
        start = text.find("\r\n", start) + 2;
    return text.substr(start, text.find("\r\n", start) - start);
}

bool is_directory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> names_in(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& e : std::filesystem::directory_iterator(dir, error))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every sample file, under the name its board gives it, named on the
// command line: the right caller, the screen cleared as the file says.
TEST(Launcher, EachBoardsFileGreetsItsCallerWithTheRightScreen)
{
    for (const DropFixture& f : drop_fixtures) {
        NodeSetup s;
        const std::string file = std::string(f.file);
        const std::string drop = s.node + "/" + file.substr(file.find('-') + 1);
        write_file(drop, drop_fixture(f.file));
        const Finished run = s.launch({drop}, "yq");
        EXPECT_EQ(run.status, 0) << f.file << run.err;
        EXPECT_EQ(run.out.starts_with(clear), f.okansi != 0) << f.file;
        EXPECT_TRUE(has(run.out, "Welcome, " + std::string(f.name) + ".\r\n")) << f.file;
    }
}

TEST(Launcher, AStaleChainTxtBesideAFreshDoor32SysLoses)
{
    NodeSetup s;
    write_file(s.node + "/CHAIN.TXT", door_file("Yesterday", 30, 'M', "1"));
    make_older(s.node + "/CHAIN.TXT", 86400);
    write_file(s.node + "/DOOR32.SYS", door32("Today"));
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
    const Finished again = s.launch({s.node}, "n");
    EXPECT_TRUE(has(again.out, "Welcome back, WREN.")) << again.out;
    EXPECT_EQ(s.stored().size(), 2 * 874u);
    // Nothing of the launcher's own is left beside them.
    EXPECT_EQ(names_in(s.run_dir()), (std::vector<std::string>{"chain.txt", "corvane"}));
}

TEST(Launcher, ZeroPaddedTimesAndALongHandleComeOutAsTheGameReadsThem)
{
    NodeSetup s;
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
    const std::string odd = " $(x) *?\t\xe9\xff\\-\n";
    NodeSetup s(odd);
    const std::string data = s.tmp / ("-data" + odd);
    ::mkdir(data.c_str(), 0755);
    const std::string decoy = s.tmp / "decoy";
    ::mkdir(decoy.c_str(), 0755);
    ::mkdir((decoy + "/corvane").c_str(), 0755);
    write_file(s.node + "/DOOR.SYS", drop_fixture("synchronet-DOOR.SYS"));
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "CDPATH=" + decoy,
                                          "IFS=x", "ENV=/nonexistent", "POSIXLY_CORRECT=1"};
    const Finished run = s.launch({s.node, data}, "yq", env, decoy);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.out, "Welcome, Zed Kappa.")) << run.out;
    char target[4096] = {};
    ASSERT_GT(::readlink((s.run_dir() + "/corvane").c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), data);
    EXPECT_EQ(read_file(data + "/corvane.dat").size(), 2 * 874u);
    EXPECT_FALSE(exists(decoy + "/corvane/corvane.dat"));

    // A relative data directory is taken from where the launcher started.
    const Finished relative =
        s.launch({s.node, "-data" + odd}, "n", env, s.tmp.path());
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

// Each refusal: one line on standard error naming what is wrong, a
// non-zero status, no game started and nothing made in the node directory.
TEST(Launcher, RefusalsSayWhatIsWrongAndMakeNothing)
{
    struct Case {
        const char* what;
        std::function<std::vector<std::string>(NodeSetup&)> prepare;
        std::string message;
    };
    // Descriptors the launcher inherits, by number: {fd} in a message.
    int fd = -1;
    std::vector<int> opened;
    auto inherit = [&](int made) {
        opened.push_back(made);
        fd = made;
        return std::to_string(made);
    };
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
    const Case cases[] = {
        {"--socket given a pipe",
         [&](NodeSetup& s) {
             int p[2];
             EXPECT_EQ(::pipe(p), 0);
             opened.push_back(p[1]);
             write_file(s.node + "/door32.sys", door32("Ann"));
             return std::vector<std::string>{"--socket", inherit(p[0]), s.node};
         },
         "--socket {fd}: not a socket"},
        {"--socket given a closed number",
         [&](NodeSetup& s) {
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
    };
    for (const Case& c : cases) {
        NodeSetup s;
        const std::vector<std::string> args = c.prepare(s);
        const Finished run = s.launch(args, "yq");
        std::string want = "vantrellis-door: " + c.message + "\n";
        for (const auto& [from, to] : {std::pair{std::string("{node}"), s.node}, std::pair{std::string("{door}"), s.door},
                                       std::pair{std::string("{fd}"), std::to_string(fd)}})
            if (const std::size_t at = want.find(from); at != std::string::npos)
                want.replace(at, from.size(), to);
        for (const int made : opened)
            ::close(made);
        opened.clear();
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.err, want) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_FALSE(is_directory(s.run_dir())) << c.what;
        EXPECT_FALSE(exists(s.door + "/corvane/corvane.dat")) << c.what;
    }
}

}  // namespace
}  // namespace vantrellis::testing
