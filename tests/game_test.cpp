// Whole runs of the real game in temporary board directories, compared
// byte for byte.
#include "records/person.h"
#include "support/board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrellis::testing {
namespace {

// Runs the game as a separate process on a board directory and compares its output, its data file
// or both with text assembled from the pieces below. A typical test writes a door file, perhaps a
// prepared player file, feeds keys and then checks the bytes left behind. Runs on one board share
// its data file, so their order matters: a later run often shows that a record stored earlier is
// found again by name. Records are 874 bytes once decoded, but may take more on disk because a LF
// is stored as CR LF.
const std::string signup = "You are a new prospect.\r\nWould you like to play?\r\n";
const std::string refusal = "\r\nToo bad. C-ya!\r\n";
const std::string loading = "Loading data file.\r\n\r\n";
const std::string initializing = "Initializing data file.\r\n\r\n";
const std::string first_room = "\r\n\r\nYou are in the Entrance Hall\r\nCommand?  ";


// The record a new caller leaves: their name, sex and age over what the
// working record held.
std::string stored_over(std::string base, const std::string& name, char sex, int age)
{
    // The terminator is copied with the name, and the name bytes beyond it stay as base had them.
    // The base must be a full record and the name at most 80 characters, or the copy would reach
    // the sex at byte 81.
    std::memcpy(base.data(), name.c_str(), name.size() + 1);
    base[81] = sex;
    // The age takes the last two bytes, low byte first: 41 becomes 29 00 in hex, and -13 becomes
    // F3 FF.
    base[872] = static_cast<char>(age & 0xFF);
    base[873] = static_cast<char>((age >> 8) & 0xFF);
    return base;
}

TEST(Game, NoDoorFileComesFirstAndTheNameIsEmpty)
{
    // An empty door text stands for no door file. The message comes before the banner, and the run
    // still signs up a nameless caller and ends with status 0.
    Board board("");
    const Finished r = run_game(board.dir(), "yq");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\r\nData file not found\r\n\r\n" + banner() + initializing + signup +
                         crlf(story("")) + first_room);
}

TEST(Game, ScreenIsClearedOnlyForNonZeroAnsiFlag)
{
    // The flag acts as a 16-bit number: 65536 leaves 0 in the low 16 bits and does not clear,
    // while 65537 leaves 1 and does. Text that is not a number counts as 0.
    for (auto [flag, clear] : {std::pair{"0", false}, {"1", true}, {"-3", true}, {"65536", false},
                                {"65537", true}, {"junk", false}}) {
        Board board(door_file("Ann", 30, 'M', flag));
        const Finished r = run_game(board.dir(), "n");
        EXPECT_EQ(r.out, banner(clear) + initializing + signup + refusal) << flag;
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Game, FirstRunCreatesExactlyThePlaceholderThenNulIsWelcomedBack)
{
    Board board(door_file("nul"));
    Finished r = run_game(board.dir(), "n");
    EXPECT_EQ(r.out, banner() + initializing + signup + refusal);
    EXPECT_EQ(read_file(board.data_file()), placeholder_record());

    // The placeholder's own name is "nul", so a caller of that name is found although nobody has
    // signed up.
    r = run_game(board.dir(), "n");
    EXPECT_EQ(r.out, banner() + loading + "Welcome back, nul.\r\n" + signup + refusal);
    EXPECT_EQ(read_file(board.data_file()), placeholder_record());
}

TEST(Game, EmptyDataFileLoadsAndWelcomesNobody)
{
    Board board(door_file("Ann"));
    // An existing file is loaded even at zero length; only a missing one is initialized, so no
    // placeholder is expected here.
    write_file(board.data_file(), "");
    const Finished r = run_game(board.dir(), "n");
    EXPECT_EQ(r.out, banner() + loading + signup + refusal);
}

TEST(Game, NewCallerIsStoredOnceAndWelcomedBack)
{
    // The %s must come through literally in both the greeting and the record, which it would not
    // if the name were used as a format string.
    Board board(door_file("Ann %s Lee", 41, 'F'));
    Finished r = run_game(board.dir(), "Yq");
    EXPECT_EQ(r.out, banner() + initializing + signup + crlf(story("Ann %s Lee")) + first_room);
    // No search runs when the file has just been created, so the new record is built over the
    // placeholder.
    const std::string after_first = placeholder_record() + stored_over(placeholder_record(), "Ann %s Lee", 'F', 41);
    EXPECT_EQ(read_file(board.data_file()), after_first);

    r = run_game(board.dir(), "yq");
    EXPECT_EQ(r.out, banner() + loading + "Welcome back, Ann %s Lee.\r\n" + signup +
                         crlf(story("Ann %s Lee")) + first_room);
    EXPECT_EQ(read_file(board.data_file()), after_first);  // nothing more stored
}

TEST(Game, CallerAfterASearchIsStoredOverTheLastRecordRead)
{
    // A search reads each record into the working record. When it finds no match the last one
    // stays there, so Bo's record carries Zed's remaining bytes, marked here by the LF at byte
    // 200.
    Board board(door_file("Bo", 20, 'M'));
    std::string other = stored_over(placeholder_record(), "Zed", 'M', 50);
    other[200] = '\n';  // stored as CR LF
    std::string file = placeholder_record() + other;
    // Zed's record starts at 874, so the CR goes in at 1074, just before the LF, and the record
    // takes 875 bytes on disk.
    file.insert(874 + 200, "\r");
    write_file(board.data_file(), file);
    run_game(board.dir(), "yq");
    EXPECT_EQ(read_file(board.data_file()).substr(file.size()),
              [&] {
                  std::string s = stored_over(other, "Bo", 'M', 20);
                  s.insert(200, "\r");
                  return s;
              }());
}

TEST(Game, NothingIsStoredWhereItWouldNotReadBackOrBeFound)
{
    struct Case {
        const char* what;
        std::string door;
        std::string keys;
        std::string file;  // before the run ("-": none yet)
    };
    const std::string whole = placeholder_record();
    // Reading drops each CR and stops at the first Ctrl-Z. A name holding either would never match
    // again, and a record added after a Ctrl-Z would stay hidden, so in these cases the file must
    // remain byte for byte as it was.
    const Case cases[] = {
        {"refusal", door_file("Ann"), "n", whole},
        {"input ends at the sign-up", door_file("Ann"), "", whole},
        {"empty name", door_file(""), "yq", whole},
        {"no door file", "", "yq", whole},
        {"a Ctrl-Z in the name", door_file("An\x1an"), "yq", whole},
        {"a CR in the name (LF-ended lines keep it)", [] {
             // Dropping the CRs leaves LF-ended lines, and the X then becomes a CR inside the
             // name. The order matters: a CR put in first would be dropped with the others.
             std::string lf;
             for (char b : door_file("AnXn"))
                 if (b != '\r')
                     lf += b == 'X' ? '\r' : b;
             return lf;
         }(), "yq", whole},
        {"Ctrl-Z hides the rest", door_file("Ann"), "yq", whole + "\x1a" + whole},
        {"Ctrl-Z hides one byte", door_file("Ann"), "yq", whole + "\x1a" + "x"},
        {"two Ctrl-Z at the end", door_file("Ann"), "yq", whole + "\x1a\x1a"},
        {"Ctrl-Z after a torn tail", door_file("Ann"), "yq", whole + "torn\x1a"},
        {"already there", door_file("nul"), "yq", whole},
    };
    for (const auto& c : cases) {
        Board board(c.door);
        write_file(board.data_file(), c.file);
        const Finished r = run_game(board.dir(), c.keys);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(read_file(board.data_file()), c.file) << c.what;
    }
}

TEST(Game, AgesAndSexesTheFileCannotHoldAreStoredAsUnknown)
{
    // 13 and 26 are a CR and a Ctrl-Z in the age's low byte; 269 and 282
    // put them in the high byte.  The name alone is what the search needs.
    const struct {
        // Ages are stored low byte first: 269 is 010D in hex and 282 is 011A, each with a
        // forbidden low byte, while 3341 is 0D0D, forbidden in both. Such an age becomes 0 as a
        // whole. -13 is FFF3, which holds neither byte, so it is kept.
        int age;
        std::string sex_line;  // LF-ended lines keep a CR inside a line
        int stored_age;
        char stored_sex;
    } cases[] = {
        {13, "F", 0, 'F'},         {26, "M", 0, 'M'},          {269, "F", 0, 'F'},
        {282, "F", 0, 'F'},        {3341, "F", 0, 'F'},        {30, "\rF", 30, '\0'},
        {30, "\x1a", 30, '\0'},    {-13, "F", -13, 'F'},       {12, "F", 12, 'F'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        std::string door;
        for (char b : door_file("Ann", c.age, 'S'))
            if (b != '\r')
                door += b;
        // The S is a marker line. The CRs are removed first so that the search matches and the CR
        // in a replacement survives; the +1 steps over the preceding newline.
        door.replace(door.find("\nS\n") + 1, 1, c.sex_line);
        Board board(door);
        write_file(board.data_file(), placeholder_record());
        run_game(board.dir(), "yq");
        EXPECT_EQ(read_file(board.data_file()),
                  placeholder_record() +
                      stored_over(placeholder_record(), "Ann", c.stored_sex, c.stored_age));
        // A second run with the same door file shows that the stored record can be read back and
        // found by name.
        const Finished again = run_game(board.dir(), "n");
        EXPECT_EQ(again.out, banner() + loading + "Welcome back, Ann.\r\n" + signup + refusal);
    }
}

TEST(Game, ATornTailIsCompletedAndATrailingCtrlZTakesTheRecord)
{
    const std::string whole = placeholder_record();
    // Padding is counted in decoded bytes, kept in bytes on disk. "to\r\nrn" takes 6 bytes but
    // decodes to 5, so 869 zeros complete the record; a stray CR after "torn" decodes to nothing
    // and leaves 870. A final Ctrl-Z is not kept, because the new record starts in its place.
    const struct {
        const char* what;
        std::string before;
        std::size_t kept;     // bytes of the old file that stay
        std::size_t padding;  // zero bytes between them and the new record
    } cases[] = {
        {"torn tail", whole + "torn", 874 + 4, 870},
        {"torn tail of one byte", whole + "t", 874 + 1, 873},
        {"torn tail with a CR LF", whole + "to\r\nrn", 874 + 6, 869},
        {"torn tail with a stray CR at the end", whole + "torn\r", 874 + 5, 870},
        {"only a torn tail", "torn", 4, 870},
        {"trailing Ctrl-Z", whole + "\x1a", 874, 0},
        {"only a Ctrl-Z", "\x1a", 0, 0},
    };
    for (const auto& c : cases) {
        Board board(door_file("Ann"));
        write_file(board.data_file(), c.before);
        const Finished r = run_game(board.dir(), "yq");
        EXPECT_EQ(r.out, banner() + loading + signup + crlf(story("Ann")) + first_room) << c.what;
        const std::string file = read_file(board.data_file());
        // This must stop the test on a mismatch, since substr throws when its start lies past the
        // end of the file.
        ASSERT_EQ(file.size(), c.kept + c.padding + 874) << c.what;
        EXPECT_EQ(file.substr(0, c.kept), c.before.substr(0, c.kept)) << c.what;
        EXPECT_EQ(file.substr(c.kept, c.padding), std::string(c.padding, '\0')) << c.what;
        // The record is what the search left (the torn bytes over the last
        // whole record) under the caller's name, sex and age.
        const std::string record = file.substr(c.kept + c.padding);
        EXPECT_EQ(record.substr(0, 4), std::string("Ann\0", 4)) << c.what;
        EXPECT_EQ(record[81], 'M') << c.what;
        // 1E in hex is 30, the age door_file gives when none is passed.
        EXPECT_EQ(record.substr(872), std::string("\x1e\0", 2)) << c.what;
        // The completed tail now counts as a record of its own, so the search steps over it and
        // meets the new one at its proper start.
        EXPECT_EQ(run_game(board.dir(), "n").out,
                  banner() + loading + "Welcome back, Ann.\r\n" + signup + refusal)
            << c.what;
    }
}

TEST(Game, TwoRecordsWithOneNameTheFirstWins)
{
    // A duplicate name is no error: the caller gets a single welcome, just as with one record.
    Board board(door_file("Ann"));
    std::string first = stored_over(placeholder_record(), "Ann", 'F', 1);
    std::string second = stored_over(placeholder_record(), "Ann", 'F', 2);
    write_file(board.data_file(), first + second);
    const Finished r = run_game(board.dir(), "n");
    EXPECT_EQ(r.out, banner() + loading + "Welcome back, Ann.\r\n" + signup + refusal);
}

TEST(Game, OnlyNAndnRefuseAndQDoesNotQuitTheSignUp)
{
    for (std::string key : {"N", "n"}) {
        Board board;
        EXPECT_EQ(run_game(board.dir(), key + "q").out, banner() + initializing + signup + refusal);
    }
    // The first key answers the sign-up and the added q ends the game at the command prompt, so
    // even "Qq" must show the story first. The NUL key is built by length because a literal would
    // come out empty.
    for (const std::string& key : std::vector<std::string>{"Y", "y", "\r", " ", "7", "Q", "q", std::string(1, '\0'), "\xce"}) {
        Board board(door_file("Ann"));
        const Finished r = run_game(board.dir(), key + "q");
        EXPECT_EQ(r.out, banner() + initializing + signup + crlf(story("Ann")) + first_room)
            << int(key[0]);
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Game, ArgumentsChangeNothing)
{
    // Separate boards keep the first run's stored record from changing what the second one prints.
    Board a(door_file("Ann")), b(door_file("Ann"));
    const Finished plain = run_game(a.dir(), "yeq");
    Command game = game_command(b.dir(), "yeq");
    game.args = {"-h", "--version", "chain.txt", "/etc/passwd"};
    const Finished with_args = run(game);
    EXPECT_EQ(with_args.out, plain.out);
    EXPECT_EQ(with_args.status, 0);
    EXPECT_EQ(read_file(b.data_file()), read_file(a.data_file()));
}

TEST(Game, FileNamesIgnoreLetterCase)
{
    TempDir dir;
    write_file(dir / "CHAIN.TXT", door_file("Ann", 30, 'F', "1"));
    ::mkdir((dir / "CORVANE").c_str(), 0755);
    write_file(dir / "CORVANE/CORVANE.DAT", placeholder_record());
    const Finished r = run_game(dir.path(), "yq");
    EXPECT_EQ(r.out, banner(true) + loading + signup + crlf(story("Ann")) + first_room);
    EXPECT_EQ(read_file(dir / "CORVANE/CORVANE.DAT"),
              placeholder_record() + stored_over(placeholder_record(), "Ann", 'F', 30));

    // A new file goes under the directory found, with the lower-case name.
    TempDir fresh;
    // This file stays when chain.txt is added beside it below, so the test needs a file system
    // that tells letter case apart.
    write_file(fresh / "Chain.Txt", door_file("Ann"));
    ::mkdir((fresh / "Corvane").c_str(), 0755);
    run_game(fresh.path(), "n");
    EXPECT_EQ(read_file(fresh / "Corvane/corvane.dat"), placeholder_record());
    // The exact lower-case name wins over other spellings.
    write_file(fresh / "chain.txt", door_file("Lower"));
    EXPECT_NE(run_game(fresh.path(), "yq").out.find("Welcome, Lower."), std::string::npos);
}

TEST(Game, ManyNodesSharingOneDataFileStoreEveryCallerOnce)
{
    for (int nodes : {32, 200}) {
        SCOPED_TRACE(nodes);
        TempDir shared;
        ::mkdir((shared / "corvane").c_str(), 0777);
        write_file(shared / "corvane/corvane.dat", placeholder_record());
        for (int status : run_nodes_at_once(shared / "corvane", nodes, "Caller ", "yq"))
            EXPECT_EQ(status, 0);

        const std::string file = read_file(shared / "corvane/corvane.dat");
        // Whole records end to end give a multiple of 874. The loop below steps by that size and
        // relies on it.
        ASSERT_EQ(file.size() % 874, 0u);
        EXPECT_EQ(file.substr(0, 874), placeholder_record());
        std::map<std::string, int> seen;
        for (std::size_t at = 874; at < file.size(); at += 874)
            ++seen[file.substr(at, std::strlen(file.data() + at))];
        // A lost record shows as a missing name, and one stored twice as a count above 1.
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(nodes));
        for (auto& [name, count] : seen)
            EXPECT_EQ(count, 1) << name;
    }
}

}  // namespace
}  // namespace vantrellis::testing

namespace vantrellis::testing {
namespace {

// Whoever takes the line back after the game must find the keys the game
// did not use: unread on a pipe, and on a regular file the offset moved
// back to just after the last key used.
TEST(Game, KeysAfterTheLastOneUsedAreLeftForWhoeverReadsNext)
{
    Board board(door_file("Ann"));
    TempDir io;
    write_file(io / "keys", "yeq" "LEFT OVER");
    for (bool pipe_input : {true, false}) {
        int fds[2] = {-1, -1};
        int input = -1;
        if (pipe_input) {
            ASSERT_EQ(::pipe(fds), 0);
            // The 12 bytes fit in the pipe's buffer, so the write cannot block before the game
            // starts. Closing the write end then lets a reader meet end of input instead of
            // waiting.
            ASSERT_EQ(::write(fds[1], "yeqLEFT OVER", 12), 12);
            ::close(fds[1]);
            input = fds[0];
        } else {
            input = ::open((io / "keys").c_str(), O_RDONLY);
        }
        Command game = game_command(board.dir(), "");
        game.in_fd = input;  // its offset shared with us
        game.out_path = "/dev/null";
        ASSERT_EQ(run(game).status, 0);
        char rest[32] = {};
        // A pipe cannot be rewound, so the game must not take more than it uses. On the file,
        // reading ahead without moving back would leave the offset at 12 and give 0 bytes here
        // instead of 9.
        EXPECT_EQ(::read(input, rest, sizeof rest - 1), 9) << (pipe_input ? "pipe" : "file");
        EXPECT_STREQ(rest, "LEFT OVER");
        ::close(input);
    }
}

}  // namespace
}  // namespace vantrellis::testing
