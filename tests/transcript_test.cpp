// Transcripts: each tests/transcripts/NAME.t names a door file and the keys
// typed; NAME.out holds the exact standard output of the real game for
// them.  VANTRELLIS_REGEN=1 writes the .out files anew (review the diff).
#include "support/board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace vantrellis::testing {
namespace {

namespace fs = std::filesystem;

const fs::path transcripts = fs::path(VANTRELLIS_SOURCE_DIR) / "tests" / "transcripts";

struct Transcript {
    std::string name;
    std::string description;
    std::string door;  // a file under doors/, or "none"
    std::string keys;
};

void PrintTo(const Transcript& t, std::ostream* os) { *os << t.name; }

std::string unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 'x' && i + 2 < s.size() + 0) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

Transcript load(const fs::path& file)
{
    Transcript t;
    t.name = file.stem().string();
    std::istringstream in(read_file(file.string()));
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("# "))
            t.description = line.substr(2);
        else if (line.starts_with("door: "))
            t.door = line.substr(6);
        else if (line.starts_with("keys: "))
            t.keys += unescape(line.substr(6));
    }
    return t;
}

std::vector<Transcript> all_transcripts()
{
    std::vector<Transcript> out;
    for (const auto& e : fs::directory_iterator(transcripts))
        if (e.path().extension() == ".t")
            out.push_back(load(e.path()));
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return out;
}

std::string run(const Transcript& t)
{
    const std::string door =
        t.door == "none" ? "" : read_file((transcripts / "doors" / t.door).string());
    Board board(door.empty() ? "" : door);
    return run_game(board.dir(), t.keys).out;
}

class Transcripts : public ::testing::TestWithParam<Transcript> {};

TEST_P(Transcripts, OutputIsExactlyAsRecorded)
{
    const Transcript& t = GetParam();
    ASSERT_FALSE(t.description.empty()) << t.name << ": every transcript says what it shows";
    const std::string got = run(t);
    const std::string expected_path = (transcripts / (t.name + ".out")).string();
    if (std::getenv("VANTRELLIS_REGEN")) {
        write_file(expected_path, got);
        return;
    }
    ASSERT_TRUE(exists(expected_path)) << "no " << expected_path << "; run tests/regen-transcripts";
    EXPECT_EQ(got, read_file(expected_path)) << t.name << ": " << t.description;
}

INSTANTIATE_TEST_SUITE_P(All, Transcripts, ::testing::ValuesIn(all_transcripts()),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

TEST(TranscriptSet, LowerCaseCommandsActAsUpperCase)
{
    EXPECT_EQ(read_file((transcripts / "tour-upper.out").string()),
              read_file((transcripts / "tour-lower.out").string()));
}

TEST(TranscriptSet, EveryFixedTextAppearsInSomeTranscript)
{
    std::string all;
    for (const auto& t : all_transcripts())
        all += read_file((transcripts / (t.name + ".out")).string());
    const char* texts[] = {
        "\nData file not found\n\n", "\033[2J", "Welcome to the Vantrellis game!\n",
        "This game is brought to you by Quorvik\n", "Sysop of Brindlemoor (",
        "Initializing data file.\n\n", "You are a new prospect.\n", "Would you like to play?\n",
        "\nToo bad. C-ya!\n", "\nOh Joy of Joys! You are going to play!\n\n", "Welcome, ",
        "Have fun and enjoy the game!\n\n",
        "You have just stepped into a large seemingly abandoned mansion. You are\n",
        "standing in the entrace hall. Suddenly the large heavy front door swings\n",
        "shut behind you and locks itself. You must explore this huge structure\n",
        "and try to find your way home. You may need to pick up some seemingly useless\n",
        "items on the way.\n\n\n\nYou are in the Entrance Hall\n",
        "Command?  ", "\nYou can't go that way!\n", "\nGame Commands:\n", "N North\n",
        "S South\n", "E East\n", "W West\n", "? Help\n", "U Up\n", "D Down\n", "Q Quit\n",
        "\n\nYou are in the ballroom\n", "\n\nYou are at the bottom of a staircase.\n",
        "\n\nYou are in the living room.\n", "\n\nYou are outside on the patio.\n",
        "\n\nYou are on the landing at the top of the stairs.\n",
        "\n\nYou are in the vast dining hall.\n", "\n\nYou are in the study.\n",
        "\n\nYou are now in the greenhouse.\n", "\n\nYou are in the kitchen.\n",
        "\n\nYou are on the driveway.\n", "\n\nYou are in the bathroom.\n",
        "\n\nYou are in the pantry.\n", "\n\nYou are on the back patio.\n",
        "A locked door blocks your exit.\n", "\nThere are only barred windows here.\n",
        "\nYou are already down.\n", "\nA huge wall of shrubbery blocks your way!\n",
        "\nYou wouldn't survive the drop off the patio.\n",
        "\nYou can't walk through the side of the house!\n", "\nYou are already up!\n",
        "\nA huge iron fence blocks your way.\n", "\nA huge locked gate blocks your way.\n",
        "\nYou can't get through the bushes.\n", "\nYou see the toilet.\n",
        "\nYou see yourself in the mirror.\n", "\nOoo! See the pretty wallpaper!\n",
        "\nThere are bushes in your way.\n",
        "\n\nThere are two doors, left to the dining room, right to the greenhouse.\n",
        "Which door? (L or R)  ",
    };
    for (const char* text : texts) {
        std::string crlf;
        for (const char* c = text; *c; ++c)
            crlf += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
        EXPECT_NE(all.find(crlf), std::string::npos) << "no transcript shows: " << text;
    }
}

TEST(LongWalk, FiftyThousandCommandsBehaveAsTwo)
{
    const std::string there_and_back = "\r\n\r\nYou are at the bottom of a staircase.\r\nCommand?  "
                                       "\r\n\r\nYou are in the Entrance Hall\r\nCommand?  ";
    Board board(door_file("Walker"));
    std::string keys = "y";
    for (int i = 0; i < 25000; ++i)
        keys += i % 2 ? "ns" : "NS";
    const RunResult r = run_game(board.dir(), keys + "Q");
    ASSERT_EQ(r.status, 0);
    const std::string start = run_game(Board(door_file("Walker")).dir(), "yq").out;
    std::string want = start;
    want.reserve(start.size() + 25000 * there_and_back.size());
    for (int i = 0; i < 25000; ++i)
        want += there_and_back;
    EXPECT_TRUE(r.out == want) << "output differs from 25000 times the same two rooms";
}

}  // namespace
}  // namespace vantrellis::testing
