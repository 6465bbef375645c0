// What each program does with no word of where things are: --help and
// --version, and the shared data directory the launcher and the sysop's
// tool find by themselves (the door directory's corvane, else the Debian
// package's /var/games/vantrellis, here laid out in a mount namespace of
// the test's own).
#include "support/board.h"
#include "support/door_dir.h"
#include "support/player_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrellis::testing {
namespace {

TEST(Faces, HelpAndVersionGoToStandardOutputWithStatusZero)
{
    // The game itself, too, answers them without reading a door file or
    // touching the player file; any other command line starts the game as
    // before.
    TempDir door;
    make_door_dir(door / "door");
    for (const char* program : {"vantrellis", "vantrellis-door", "vantrellis-players"}) {
        Board board;
        Command help;
        help.program = door / ("door/" + std::string(program));
        help.dir = board.dir();
        help.args = {"--help"};
        const Finished h = run(help);
        EXPECT_EQ(h.status, 0) << program;
        EXPECT_TRUE(h.out.starts_with(std::string("usage: ") + program + " ")) << program << ": " << h.out;
        EXPECT_NE(h.out.find(std::string("See ") + program + "(6)."), std::string::npos) << h.out;
        EXPECT_EQ(h.err, "") << program;
        help.args = {"--version"};
        const Finished v = run(help);
        EXPECT_EQ(v.status, 0) << program;
        EXPECT_EQ(v.out, std::string(program) + " 1.0.0\n");
        EXPECT_EQ(v.err, "") << program;
        EXPECT_FALSE(exists(board.data_file())) << program;
        EXPECT_FALSE(exists(board.path("vantrellis-run"))) << program;
        // To a full disk: one line, status 2.
        help.out_path = "/dev/full";
        const Finished full = run(help);
        EXPECT_EQ(full.status, 2) << program;
        EXPECT_EQ(full.err, std::string(program) + ": cannot write standard output: No space left on device\n");
    }
    // Given with anything else, the game plays as a board starts it.
    Board board(door_file("Ann"));
    Command game = game_command(board.dir(), "n");
    game.program = door / "door/vantrellis";
    game.args = {"--help", "x"};
    const Finished r = run(game);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Would you like to play?"), std::string::npos) << r.out;
}

// A run of `program` `args` in a mount namespace of its own where
// /var/games/vantrellis is `data` (none when empty): a tmpfs over /var, so
// nothing of the machine's own /var is seen or touched.
Command with_debian_dir(const std::string& data, const std::string& program,
                        const std::vector<std::string>& args)
{
    Command c;
    c.program = "/usr/bin/unshare";
    c.args = {"--mount", "--propagation", "private", "/bin/sh", "-c",
              "mount -t tmpfs vantrellis-test /var && "
              "if [ -n \"$0\" ]; then mkdir -p /var/games/vantrellis && "
              "mount --bind \"$0\" /var/games/vantrellis; fi && exec \"$@\"",
              data, program};
    c.args.insert(c.args.end(), args.begin(), args.end());
    c.dir = "/";
    return c;
}

bool namespaces_work()
{
    const Finished r = run(with_debian_dir("", "/bin/true", {}));
    return r.status == 0;
}

TEST(Defaults, WithoutACorvaneBesideThemTheLauncherAndTheToolUseTheDebianDirectory)
{
    if (!namespaces_work())
        GTEST_SKIP() << "cannot make a mount namespace with a tmpfs here (needs root)";
    TempDir tmp;
    const std::string door = tmp / "door";
    make_door_dir(door);
    const std::string node = tmp / "node";
    ::mkdir(node.c_str(), 0755);
    write_file(node + "/chain.txt", door_file("Ann"));
    const std::string data = tmp / "debian";
    ::mkdir(data.c_str(), 0755);

    // The door directory's corvane is used, with no word of it.
    Command launch = with_debian_dir(data, door + "/vantrellis-door", {node});
    launch.input = "yq";
    Finished r = run(launch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(names_read(read_file(door + "/corvane/corvane.dat")), (std::vector<std::string>{"nul", "Ann"}));
    r = run(with_debian_dir(data, door + "/vantrellis-players", {"list", "--tsv"}));
    EXPECT_EQ(r.out, "1\tnul\tN\t0\tplaceholder\n2\tAnn\tM\t30\tcaller\n") << r.err;

    // Moved away: the launcher says so in one line and uses the Debian
    // package's directory; the tool finds the file there too.
    ::rename((door + "/corvane").c_str(), (tmp / "moved").c_str());
    r = run(launch);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "vantrellis-door: no " + door + "/corvane beside the launcher: using /var/games/vantrellis\n");
    EXPECT_NE(r.out.find("Initializing data file."), std::string::npos);
    EXPECT_EQ(names_read(read_file(data + "/corvane.dat")), (std::vector<std::string>{"nul", "Ann"}));
    r = run(with_debian_dir(data, door + "/vantrellis-players", {"check"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("/var/games/vantrellis/corvane.dat: 1748 bytes")) << r.out;

    // Neither: each line says where it looked, and how to name another.
    r = run(with_debian_dir("", door + "/vantrellis-door", {node}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vantrellis-door: no data directory: neither " + door +
                         "/corvane beside the launcher nor /var/games/vantrellis (give DATA_DIR)\n");
    r = run(with_debian_dir("", door + "/vantrellis-players", {"list"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vantrellis-players: no player file: no " + door +
                         "/corvane beside the tool, and no /var/games/vantrellis/corvane.dat (give -d "
                         "DATA_DIR)\n");
    EXPECT_EQ(r.out, "");
    // A corvane beside the tool without a player file in it.
    ::mkdir((door + "/corvane").c_str(), 0755);
    r = run(with_debian_dir(data, door + "/vantrellis-players", {"remove", "--yes", "Ann"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "vantrellis-players: no player file in the corvane directory beside the tool (give "
                     "-d DATA_DIR for another): " + door + "/corvane/corvane.dat\n");
    EXPECT_EQ(names_read(read_file(data + "/corvane.dat")), (std::vector<std::string>{"nul", "Ann"}));
}

}  // namespace
}  // namespace vantrellis::testing
